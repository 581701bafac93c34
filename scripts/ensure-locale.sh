#!/usr/bin/env bash
# Generates locale LANG.CHARSET (e.g. en_US ISO-8859-1) unless it exists.
# Needs root (or sudo) and the locales package; says so and goes on without.
set -euo pipefail
lang=$1 charset=$2
name="$lang.$charset"
if LC_ALL="$name" locale charmap 2>/dev/null | grep -qix "$charset"; then exit 0; fi
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
if ! "${as_root[@]}" localedef -i "$lang" -f "$charset" "$name" 2>/dev/null; then
  echo "warning: cannot generate the locale $name; its tests will be skipped" >&2
fi
