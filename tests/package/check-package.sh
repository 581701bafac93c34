#!/usr/bin/env bash
# Builds the Debian package from the build directory, checks what it holds,
# unpacks it into a scratch root and runs both programs from there.
#   check-package.sh BUILD_DIR CPACK RECSTAMP
set -euo pipefail
build=$1 cpack=$2 recstamp=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && "$cpack" -G DEB -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/*.deb)
echo "package: $(basename "$deb")"

# Exactly the two programs and their manual pages, besides directories.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$work/files"
printf '%s\n' ./usr/bin/carvolt ./usr/bin/lumeda \
  ./usr/share/man/man1/carvolt.1 ./usr/share/man/man1/lumeda.1 >"$work/expected"
if ! diff -u "$work/expected" "$work/files"; then
  echo "FAIL: the package's files differ from the expected list" >&2
  exit 1
fi
dpkg-deb -f "$deb" Package Version | grep -qx 'Version: @VERSION@' || {
  echo "FAIL: the package's version is not @VERSION@" >&2; exit 1; }

dpkg-deb -x "$deb" "$work/root"
for prog in lumeda carvolt; do
  out=$(setsid "$work/root/usr/bin/$prog" --version </dev/null)
  echo "$out"
  [[ $out == "$prog @VERSION@ (build "*")" ]] || { echo "FAIL: $prog --version: $out" >&2; exit 1; }
  setsid "$work/root/usr/bin/$prog" --help </dev/null | grep -q "^Usage: $prog" || {
    echo "FAIL: $prog --help" >&2; exit 1; }
done
# The scripted forms work from the package: the viewer exports its
# document and carvolt checks a menu without changing it.
setsid "$work/root/usr/bin/lumeda" --export - </dev/null >"$work/exported"
"$build/viewer/lumeda" --export - </dev/null | cmp -s - "$work/exported" || {
  echo "FAIL: lumeda --export - from the package differs from the build's" >&2; exit 1; }
mkdir "$work/menus"
(cd "$work/menus" && "$build/tools/mkmenu" old SALES.EXE >/dev/null && "$build/tools/mkmenu" new ZK.EXE >/dev/null)
before=$(cd "$work/menus" && sha256sum *)
(cd "$work/menus" && setsid "$work/root/usr/bin/carvolt" --dry-run SALES </dev/null) | grep -qx "\* Checked: SALES can be upgraded." || {
  echo "FAIL: carvolt --dry-run from the package" >&2; exit 1; }
[ "$before" = "$(cd "$work/menus" && sha256sum *)" ] || { echo "FAIL: the dry run changed a file" >&2; exit 1; }
# The installed viewer's record is stamped where its update will find it.
"$recstamp" --check "$work/root/usr/bin/lumeda" >/dev/null || {
  echo "FAIL: the packaged lumeda's record stamp" >&2; exit 1; }
# The manual pages are well-formed.
for page in lumeda carvolt; do
  if command -v man >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/man1/$page.1" 2>&1 >/dev/null || true)
    [ -z "$warnings" ] || { echo "FAIL: $page.1: $warnings" >&2; exit 1; }
  fi
done
echo "package ok"
