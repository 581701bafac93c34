#!/usr/bin/env bash
# The Windows zip: made by CPack from BUILD_DIR, it holds both programs,
# their manuals as Windows text and a README, nothing else; the programs are stripped and
# carry their icon, manifest and version information; the viewer's record
# is stamped right, and both programs run from the unpacked folder: the
# viewer exports, answers /? with its usage, and keeps a text imported into
# its own stripped file. Two builds of the sources, in two folders at two
# times, give the same zip bytes, every file dated from the commit, with no
# owner or other times in it.
#
#   check-zip.sh BUILD_DIR RECSTAMP SOURCE_DIR HOST_TOOLS_DIR BUILD_TYPE CHECK_RESOURCES_ARGS...
#   (WINE_PREFIX and WINLAUNCH set; the arguments after BUILD_TYPE run
#   cmake/check-resources.cmake, with -DEXE and -DVERSION added here)
set -uo pipefail
usage="usage: check-zip.sh BUILD_DIR RECSTAMP SOURCE_DIR HOST_TOOLS_DIR BUILD_TYPE CHECK_RESOURCES_ARGS..."
build=${1:?$usage}
recstamp=${2:?$usage}
src=${3:?$usage}
host_tools=${4:?$usage}
build_type=${5:?$usage}
shift 5
check_resources=("$@")
[ ${#check_resources[@]} -gt 0 ] || { echo "$usage"; exit 2; }
export WINEPREFIX=$WINE_PREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
out=$(mktemp -d /tmp/wine_zip_XXXXXX)
trap 'rm -rf "$out"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

(cd "$build" && cpack -G ZIP -B "$out/pkg" >/dev/null) || { echo "FAIL: cpack"; exit 1; }
zip=$(ls "$out"/pkg/*.zip)
(cd "$out" && cmake -E tar xf "$zip") || fail "unpacking $zip"
top=$out/$(basename "$zip" .zip)
[ "$(cd "$top" && ls | sort | tr '\n' ' ')" = "README.txt carvolt-manual.txt carvolt.exe lumeda-manual.txt lumeda.exe " ] ||
    fail "contents: $(cd "$top" && ls | tr '\n' ' ')"
"$recstamp" --check "$top/lumeda.exe" >/dev/null || fail "the packaged lumeda.exe's record stamp"
for exe in lumeda carvolt; do
    size=$(stat -c %s "$top/$exe.exe")
    [ "$size" -le $((3 * 1024 * 1024 / 2)) ] || fail "$exe.exe is $size bytes, not stripped"
    version=$(cd "$top" && timeout -k 5 60 wine "$WINLAUNCH" "$exe.exe" --version </dev/null | tr -d '\r' | sed "s/^$exe //")
    "${check_resources[@]}" -DEXE="$top/$exe.exe" -DVERSION="$version" \
        -P "$(dirname "$0")/../../cmake/check-resources.cmake" || fail "$exe.exe's resources"
done
# says FILE PHRASE: FILE holds PHRASE, its lines joined and blanks squeezed
# (a phrase may be broken across lines or stretched to fill one).
says() { tr -s ' \r\n' '   ' <"$1" | grep -qF -- "$2"; }
for page in lumeda carvolt; do
    head -1 "$top/$page-manual.txt" | grep -q "^${page^^}(1).*"$'\r'"$" || fail "$page-manual.txt's first line"
    grep -q 'SYNOPSIS' "$top/$page-manual.txt" || fail "$page-manual.txt has no SYNOPSIS"
    if grep -q $'\x08' "$top/$page-manual.txt"; then fail "$page-manual.txt holds overstrikes"; fi
    # The Windows manual: nothing of Linux's own, the console's and the
    # shells' matter in its place.
    for linux in ESCDELAY LC_ALL LC_CTYPE TERMINFO COLORTERM LOCPATH /dev/tty set-id SIGTERM SIGXFSZ \
        'extended attributes' owner mkmenu iconv '$EDITOR' /opt/ /srv/ xfce4-terminal; do
        if says "$top/$page-manual.txt" "$linux"; then fail "$page-manual.txt speaks of $linux"; fi
    done
    for windows in 'console window' 'Command Prompt' PowerShell %ERRORLEVEL% '$LASTEXITCODE' Ctrl-Break \
        'not a DOS name'; do
        says "$top/$page-manual.txt" "$windows" || fail "$page-manual.txt does not speak of $windows"
    done
done
for windows in 'Program Files' '%LOCALAPPDATA%\Programs\Quilmarn Tools' .lumeda.exe.old. 'read-only attribute' \
    'LPT1' 'UTF-8 with CR LF'; do
    says "$top/lumeda-manual.txt" "$windows" || fail "lumeda-manual.txt does not speak of $windows"
done
says "$top/carvolt-manual.txt" "read-only attribute" || fail "carvolt-manual.txt does not speak of the read-only attribute"
# The README: Windows text, naming both programs, how to start them and
# where the manuals and the installer are.
for word in lumeda.exe carvolt.exe lumeda-manual.txt carvolt-manual.txt "lumeda /?" "$(basename "$zip" .zip).msi" \
    'Program Files'; do
    says "$top/README.txt" "$word" || fail "README.txt does not name $word"
done
[ "$(grep -c $'\r$' "$top/README.txt")" = "$(wc -l <"$top/README.txt")" ] || fail "README.txt has lines without CR LF"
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

# build_zip BUILD_DIR OUT_DIR: configures and builds the sources for Windows
# in BUILD_DIR, with this build's host tools, and makes the zip in OUT_DIR.
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
build_zip() {
    mkdir -p "$(dirname "$1")"
    cmake -S "$src" -B "$1" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE="$build_type" -DMENUTOOLS_TESTS=OFF \
        -DMENUTOOLS_HOST_TOOLS_DIR="$host_tools" >"$1.log" 2>&1 &&
        cmake --build "$1" -j"$jobs" >>"$1.log" 2>&1 &&
        (cd "$1" && cpack -B "$2" >>"$1.log" 2>&1) || { cat "$1.log"; return 1; }
}
# The time the zip's files carry: the environment's, else the commit's;
# outside a git checkout the builds are given one.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct 2>/dev/null || true)}
[ -n "$epoch" ] || { epoch=$(date +%s); export SOURCE_DATE_EPOCH=$epoch; }
if (umask 022; export TZ=UTC; build_zip "$out/one/build" "$out/one/pkg") &&
    sleep 1 &&
    (umask 002; export TZ=Pacific/Kiritimati; build_zip "$out/second-build/elsewhere" "$out/second-build/pkg"); then
    first=$(ls "$out"/one/pkg/*.zip)
    cmp "$first" "$out"/second-build/pkg/*.zip || fail "two builds of the same sources give different zips"
    # A zip's DOS time counts in steps of two seconds.
    even=$((epoch / 2 * 2))
    times=" $(date -u -d "@$even" +%Y%m%d.%H%M%S) $(date -u -d "@$((even + 2))" +%Y%m%d.%H%M%S) "
    dated=0
    while read -r time name; do
        dated=$((dated + 1))
        [[ $times == *" $time "* ]] || fail "$name is dated $time, not the commit's time in UTC"
    done < <(zipinfo -T "$first" | awk '$3 == "unx" || $3 == "fat" { print $7, $8 }')
    [ "$dated" -gt 0 ] || fail "no dated entries listed in $first"
    if zipinfo -v "$first" | grep "length of extra field" | grep -v ": *0 bytes$"; then
        fail "the zip's entries carry extra fields (owner, access or change times)"
    fi
else
    fail "building the zip twice"
fi

[ "$failures" = 0 ] && echo "all checks passed"
[ "$failures" = 0 ]
