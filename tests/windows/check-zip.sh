#!/usr/bin/env bash
# The Windows zip: made by CPack from BUILD_DIR, it holds both programs and
# their manual pages as text, nothing else; the viewer's record is stamped
# right, and both programs run from the unpacked folder.
#
#   check-zip.sh BUILD_DIR RECSTAMP   (WINE_PREFIX and WINLAUNCH set)
set -uo pipefail
build=${1:?usage: check-zip.sh BUILD_DIR RECSTAMP}
recstamp=${2:?usage: check-zip.sh BUILD_DIR RECSTAMP}
export WINEPREFIX=$WINE_PREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
out=$(mktemp -d /tmp/wine_zip_XXXXXX)
trap 'rm -rf "$out"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

(cd "$build" && cpack -G ZIP -B "$out/pkg" >/dev/null) || { echo "FAIL: cpack"; exit 1; }
zip=$(ls "$out"/pkg/*.zip)
(cd "$out" && cmake -E tar xf "$zip") || fail "unpacking $zip"
top=$out/$(basename "$zip" .zip)
[ "$(cd "$top" && ls | sort | tr '\n' ' ')" = "carvolt-manual.txt carvolt.exe lumeda-manual.txt lumeda.exe " ] ||
    fail "contents: $(cd "$top" && ls | tr '\n' ' ')"
"$recstamp" --check "$top/lumeda.exe" >/dev/null || fail "the packaged lumeda.exe's record stamp"
for page in lumeda carvolt; do
    head -1 "$top/$page-manual.txt" | grep -q "^${page^^}(1).*"$'\r'"$" || fail "$page-manual.txt's first line"
    grep -q 'SYNOPSIS' "$top/$page-manual.txt" || fail "$page-manual.txt has no SYNOPSIS"
    if grep -q $'\x08' "$top/$page-manual.txt"; then fail "$page-manual.txt holds overstrikes"; fi
done
(cd "$top" && timeout -k 5 60 wine "$WINLAUNCH" lumeda.exe --export DOC.TXT </dev/null) || fail "lumeda.exe --export"
head -1 "$top/DOC.TXT" 2>/dev/null | grep -q '^The Quilmarn System' || fail "the exported document"
# Started by its whole path, as Windows names it in argv[0], it still says
# its own name.
version=$(timeout -k 5 60 wine "$WINLAUNCH" "$(winepath -w "$top/carvolt.exe")" --version </dev/null | tr -d '\r')
[[ "$version" =~ ^carvolt\ 5\.20\ \(build\ [^\)]+\)$ ]] || fail "carvolt.exe --version: $version"

[ "$failures" = 0 ] && echo "all checks passed"
[ "$failures" = 0 ]
