#!/usr/bin/env bash
# The Windows zip: made by CPack from BUILD_DIR, it holds both programs and
# their manual pages as text, nothing else; the programs are stripped and
# carry their icon, manifest and version information; the viewer's record
# is stamped right, and both programs run from the unpacked folder: the
# viewer exports, answers /? with its usage, and keeps a text imported into
# its own stripped file.
#
#   check-zip.sh BUILD_DIR RECSTAMP CHECK_RESOURCES_ARGS...
#   (WINE_PREFIX and WINLAUNCH set; the arguments after RECSTAMP run
#   cmake/check-resources.cmake, with -DEXE and -DVERSION added here)
set -uo pipefail
build=${1:?usage: check-zip.sh BUILD_DIR RECSTAMP}
recstamp=${2:?usage: check-zip.sh BUILD_DIR RECSTAMP CHECK_RESOURCES_ARGS...}
shift 2
check_resources=("$@")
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
for exe in lumeda carvolt; do
    size=$(stat -c %s "$top/$exe.exe")
    [ "$size" -le $((3 * 1024 * 1024 / 2)) ] || fail "$exe.exe is $size bytes, not stripped"
    version=$(cd "$top" && timeout -k 5 60 wine "$WINLAUNCH" "$exe.exe" --version </dev/null | tr -d '\r' | sed "s/^$exe //")
    "${check_resources[@]}" -DEXE="$top/$exe.exe" -DVERSION="$version" \
        -P "$(dirname "$0")/../../cmake/check-resources.cmake" || fail "$exe.exe's resources"
done
for page in lumeda carvolt; do
    head -1 "$top/$page-manual.txt" | grep -q "^${page^^}(1).*"$'\r'"$" || fail "$page-manual.txt's first line"
    grep -q 'SYNOPSIS' "$top/$page-manual.txt" || fail "$page-manual.txt has no SYNOPSIS"
    if grep -q $'\x08' "$top/$page-manual.txt"; then fail "$page-manual.txt holds overstrikes"; fi
done
(cd "$top" && timeout -k 5 60 wine "$WINLAUNCH" lumeda.exe --export DOC.TXT </dev/null) || fail "lumeda.exe --export"
head -1 "$top/DOC.TXT" 2>/dev/null | grep -q '^The Quilmarn System' || fail "the exported document"
# A name outside ASCII, taken as the user typed it.
(cd "$top" && timeout -k 5 60 wine "$WINLAUNCH" lumeda.exe --export "été.txt" </dev/null) || fail "lumeda.exe --export été.txt"
cmp -s "$top/DOC.TXT" "$top/été.txt" || fail "été.txt: $(cd "$top" && ls | tr '\n' ' ')"
rm -f "$top/été.txt"
usage=$(cd "$top" && timeout -k 5 60 wine "$WINLAUNCH" lumeda.exe '/?' </dev/null)
rc=$?
[ "$rc" = 0 ] && grep -q -- '--import' <<<"$usage" || fail "lumeda.exe /? (exit $rc): $usage"
# The stripped viewer stores a text in its own file and shows it at the
# next start.
printf 'A title of the zip\r\nits first line\r\n' >"$top/NEW.TXT"
(cd "$top" && timeout -k 5 60 wine "$WINLAUNCH" lumeda.exe --import NEW.TXT </dev/null) || fail "lumeda.exe --import"
"$recstamp" --check "$top/lumeda.exe" >/dev/null || fail "the record stamp after the update"
(cd "$top" && timeout -k 5 60 wine "$WINLAUNCH" lumeda.exe --export AFTER.TXT </dev/null) || fail "the second start"
head -2 "$top/AFTER.TXT" 2>/dev/null | cmp -s - "$top/NEW.TXT" || fail "the imported text: $(head -2 "$top/AFTER.TXT" | od -c | head -2)"
rm -f "$top/NEW.TXT" "$top/AFTER.TXT" "$top/DOC.TXT"
# Started by its whole path, as Windows names it in argv[0], it still says
# its own name.
version=$(timeout -k 5 60 wine "$WINLAUNCH" "$(winepath -w "$top/carvolt.exe")" --version </dev/null | tr -d '\r')
[[ "$version" =~ ^carvolt\ 5\.20\ \(build\ [^\)]+\)$ ]] || fail "carvolt.exe --version: $version"

[ "$failures" = 0 ] && echo "all checks passed"
[ "$failures" = 0 ]
