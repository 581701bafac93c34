#!/usr/bin/env bash
# Builds the Debian package twice from the sources, in two folders at two
# times (another umask and time zone the second time), and checks that both
# give the same bytes, every file dated from the commit; checks it by
# Debian's rules (lintian) and what it holds; unpacks it into a scratch root
# and runs both programs from there, the viewer updating a copy of itself.
#   check-package.sh SOURCE_DIR BUILD_DIR CPACK RECSTAMP BUILD_TYPE C_COMPILER CXX_COMPILER
# BUILD_DIR is the build under test, whose viewer and sample-menu tool the
# checks compare with and use.
set -euo pipefail
src=$1 build=$2 cpack=$3 recstamp=$4 build_type=$5 cc=$6 cxx=$7
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

# build_package BUILD_DIR OUT_DIR: configures and builds the sources in
# BUILD_DIR, as a user builds the package, and makes it in OUT_DIR.
build_package() {
  mkdir -p "$(dirname "$1")"
  cmake -S "$src" -B "$1" -DCMAKE_BUILD_TYPE="$build_type" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_CXX_COMPILER="$cxx" -DMENUTOOLS_TESTS=OFF >"$1.log" 2>&1 &&
    cmake --build "$1" -j"$jobs" >>"$1.log" 2>&1 &&
    (cd "$1" && "$cpack" -G DEB -B "$2" >>"$1.log" 2>&1) || {
    cat "$1.log" >&2; fail "building the package in $1"; }
}
# The time the package's files carry: the environment's, else the commit's;
# outside a git checkout the builds are given one.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct 2>/dev/null || true)}
[ -n "$epoch" ] || { epoch=$(date +%s); export SOURCE_DATE_EPOCH=$epoch; }
(umask 022; export TZ=UTC; build_package "$work/one/build" "$work/one/out")
sleep 1
(umask 002; export TZ=Pacific/Kiritimati; build_package "$work/second-build/elsewhere" "$work/second-build/out")
deb=$(ls "$work"/one/out/*.deb)
echo "package: $(basename "$deb")"
if ! cmp "$deb" "$work"/second-build/out/*.deb; then
  diff <(dpkg-deb -I "$deb"; dpkg-deb -c "$deb") \
       <(dpkg-deb -I "$work"/second-build/out/*.deb; dpkg-deb -c "$work"/second-build/out/*.deb) >&2 || true
  fail "two builds of the same sources give different packages"
fi

# Every file carries that time.
when=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
dpkg-deb --fsys-tarfile "$deb" | tar -tv --utc --full-time | awk -v when="$when" '
  { total++ } $4 " " $5 != when { print "FAIL: dated " $4 " " $5 ", not " when ": " $6; bad++ }
  END { exit (bad > 0 || total == 0) }' >&2 || fail "the package's file times"

# Debian's rules: no error or warning but the missing copyright file (it
# waits for the project's licence), and the static linking, which the
# package's override explains.
command -v lintian >/dev/null || fail "lintian is not installed (test.sh installs it)"
lintian --fail-on none --show-overrides --tag-display-limit 0 "$deb" >"$work/lintian" 2>"$work/lintian.err" || {
  cat "$work/lintian.err" >&2; fail "lintian did not run"; }
cat "$work/lintian"
if grep -E '^[EW]: ' "$work/lintian" | grep -v -x 'E: quilmarn-tools: no-copyright-file' >&2; then
  fail "lintian reports the errors or warnings above"
fi
for prog in carvolt lumeda; do
  grep -q -x "O: quilmarn-tools: statically-linked-binary \[usr/bin/$prog\]" "$work/lintian" ||
    fail "the package's override of statically-linked-binary does not apply to $prog"
done

# The two programs, their manual pages, the changelog and the overrides,
# besides directories.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$work/files"
printf '%s\n' ./usr/bin/carvolt ./usr/bin/lumeda \
  ./usr/share/doc/quilmarn-tools/changelog.gz ./usr/share/lintian/overrides/quilmarn-tools \
  ./usr/share/man/man1/carvolt.1.gz ./usr/share/man/man1/lumeda.1.gz >"$work/expected"
diff -u "$work/expected" "$work/files" || fail "the package's files differ from the expected list"
dpkg-deb -f "$deb" Package Version | grep -qx 'Version: @VERSION@' || fail "the package's version is not @VERSION@"

dpkg-deb -x "$deb" "$work/root"
zcat "$work/root/usr/share/doc/quilmarn-tools/changelog.gz" | head -1 | grep -q '^quilmarn-tools (@VERSION@) ' ||
  fail "the changelog's latest entry is not release @VERSION@"
for prog in lumeda carvolt; do
  out=$(setsid "$work/root/usr/bin/$prog" --version </dev/null)
  echo "$out"
  [[ $out == "$prog @VERSION@ (build "*")" ]] || fail "$prog --version: $out"
  setsid "$work/root/usr/bin/$prog" --help </dev/null | grep -q "^Usage: $prog" || fail "$prog --help"
done
# The scripted forms work from the package: the viewer exports its
# document and carvolt checks a menu without changing it.
setsid "$work/root/usr/bin/lumeda" --export - </dev/null >"$work/exported"
"$build/viewer/lumeda" --export - </dev/null | cmp -s - "$work/exported" ||
  fail "lumeda --export - from the package differs from the build's"
mkdir "$work/menus"
(cd "$work/menus" && "$build/tools/mkmenu" old SALES.EXE >/dev/null && "$build/tools/mkmenu" new ZK.EXE >/dev/null)
before=$(cd "$work/menus" && sha256sum *)
(cd "$work/menus" && setsid "$work/root/usr/bin/carvolt" --dry-run SALES </dev/null) |
  grep -qx "\* Checked: SALES can be upgraded." || fail "carvolt --dry-run from the package"
[ "$before" = "$(cd "$work/menus" && sha256sum *)" ] || fail "the dry run changed a file"
# The installed viewer's record is stamped where its update will find it,
# and a copy of it stores a new text inside itself.
"$recstamp" --check "$work/root/usr/bin/lumeda" >/dev/null || fail "the packaged lumeda's record stamp"
mkdir "$work/copy"
cp -p "$work/root/usr/bin/lumeda" "$work/copy/notes"
printf 'Packaged notes\r\nA line stored by the packaged viewer.\r\n' >"$work/copy/new.txt"
(cd "$work/copy" && setsid ./notes --import new.txt </dev/null) || fail "the packaged viewer's copy could not update itself"
(cd "$work/copy" && setsid ./notes --export stored.txt </dev/null) || fail "the updated copy's export"
head -2 "$work/copy/stored.txt" | cmp -s - "$work/copy/new.txt" ||
  fail "the packaged viewer's copy does not show the text it stored"
# The manual pages are well-formed.
for page in lumeda carvolt; do
  if command -v man >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null || true)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
  fi
done
echo "package ok"
