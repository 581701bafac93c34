#!/usr/bin/env bash
# The Windows Installer package: CPack's package step makes it beside the
# zip, from the zip's files. In a Wine prefix of its own it installs for
# the user without a question and without administrator rights, under
# %LOCALAPPDATA%\Programs (not Program Files); the programs run from there
# and through the user's PATH, the installed viewer stores a text in its
# own file, the Start menu has the viewer; a later version replaces it;
# and each uninstall leaves the user's files and registry as they were
# before, the image an update of the viewer left aside included.
#
#   check-msi.sh BUILD_DIR SOURCE_DIR   (WINLAUNCH set)
set -uo pipefail
build=${1:?usage: check-msi.sh BUILD_DIR SOURCE_DIR}
src=${2:?usage: check-msi.sh BUILD_DIR SOURCE_DIR}
out=$(mktemp -d /tmp/wine_msi_XXXXXX)
# A prefix, a home and desktop folders of its own: nothing outside $out
# changes, Wine's menu entries for the shortcut included.
export WINEPREFIX=$out/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
export HOME=$out/home XDG_CONFIG_HOME=$out/home/.config XDG_DATA_HOME=$out/home/.local/share
mkdir -p "$HOME"
cleanup() {
    wineserver -k 2>/dev/null
    rm -rf "$out"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
win() { timeout -k 5 120 wine "$@" </dev/null; }

(cd "$build" && cpack -G ZIP -B "$out/pkg" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; echo "FAIL: cpack"; exit 1; }
zip=$(ls "$out"/pkg/*.zip)
msi=${zip%.zip}.msi
[ -f "$msi" ] || { echo "FAIL: no $(basename "$msi") beside the zip: $(ls "$out/pkg")"; exit 1; }
(cd "$out" && cmake -E tar xf "$zip") || fail "unpacking $zip"
files=$out/$(basename "$zip" .zip)

# Wine installs whatever the package asks, so what Windows decides from
# the package itself is read from it: no administrator rights asked for
# (word count bit 8), and a per-user install (no ALLUSERS).
words=$(msiinfo suminfo "$msi" | sed -n 's/^Source: \([0-9]*\).*/\1/p')
[ -n "$words" ] && [ $((words & 8)) = 8 ] || fail "the package asks for administrator rights (word count '$words')"
if msiinfo export "$msi" Property | grep -q '^ALLUSERS'; then fail "the package sets ALLUSERS"; fi

timeout 180 wineboot --init >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /d '' /f >/dev/null 2>&1
# What the user has before: files outside C:\windows, and HKCU.
snapshot() {
    (cd "$WINEPREFIX/drive_c" && find . -path ./windows -prune -o -print | sort) >"$out/files-$1"
    win reg export HKCU "$out/reg-$1.reg" /y >/dev/null 2>&1
    iconv -f UTF-16 -t UTF-8 "$out/reg-$1.reg" | tr -d '\r' >"$out/reg-$1"
}
snapshot before
local_app_data=$(win cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')
app_data=$(win cmd /c 'echo %APPDATA%' | tr -d '\r')
dir=$(winepath -u "$local_app_data\\Programs\\Quilmarn Tools" 2>/dev/null)
shortcut=$(winepath -u "$app_data\\Microsoft\\Windows\\Start Menu\\Programs\\Quilmarn document viewer.lnk" 2>/dev/null)
mkdir -p "$out/work"
in_work() { (cd "$out/work" && timeout -k 5 120 wine cmd /c "$@" </dev/null); }
path_entries() { win reg query 'HKCU\Environment' /v PATH 2>/dev/null | tr -d '\r' | grep -o 'Quilmarn Tools' | wc -l; }

# install_msi MSI: installed without a question; both programs, the manuals
# and the README in the user's programs folder, as the zip has them.
install_msi() {
    win msiexec /i "$1" /qn || fail "msiexec /i $(basename "$1"): exit $?"
    [ "$(cd "$dir" 2>/dev/null && ls | tr '\n' ' ')" = \
        "README.txt carvolt-manual.txt carvolt.exe lumeda-manual.txt lumeda.exe " ] ||
        fail "installed in '$dir': $(ls "$dir" 2>&1 | tr '\n' ' ')"
    for f in README.txt carvolt-manual.txt carvolt.exe lumeda-manual.txt lumeda.exe; do
        cmp -s "$files/$f" "$dir/$f" || fail "the installed $f is not the zip's"
    done
    [ -z "$(find "$WINEPREFIX/drive_c" -path "$WINEPREFIX/drive_c/windows" -prune -o -ipath '*program files*' -iname '*lumeda*' -print)" ] ||
        fail "a program under Program Files"
    [ "$(path_entries)" = 1 ] || fail "the user's PATH holds the folder $(path_entries) times"
    [ -f "$shortcut" ] || fail "no Start-menu entry for the viewer"
}
# The installed viewer, started through the PATH from another folder,
# stores a text in its own file; the zip's viewer reads it back from there
# (the installed one is not started again, so the image its update moved
# aside stays for the uninstall to remove: Wine never lets a running
# image's name go to another file, so the update always moves it aside).
update_installed_viewer() {
    printf '%s\r\nits line\r\n' "$1" >"$out/work/NEW.TXT"
    in_work "lumeda --import NEW.TXT" >"$out/work/err.txt" 2>&1 || fail "the installed lumeda --import: $(cat "$out/work/err.txt")"
    (cd "$out/work" && timeout -k 5 120 wine "$WINLAUNCH" "$(winepath -w "$files/lumeda.exe")" \
        --exe "$(winepath -w "$dir/lumeda.exe")" --export - </dev/null) | head -1 | grep -q "^$1" ||
        fail "the installed viewer does not hold '$1'"
    [ -n "$(ls -A "$dir" | grep '^\.lumeda\.exe\.old\.')" ] || fail "no image left aside by the update: $(ls -A "$dir")"
}
# uninstall_msi MSI: nothing of it left, files or registry.
uninstall_msi() {
    win msiexec /x "$1" /qn || fail "msiexec /x $(basename "$1"): exit $?"
    snapshot after
    # The installer's own bookkeeping folders and keys may stay, empty.
    diff <(grep -v '/AppData/Roaming/Microsoft/Installer$' "$out/files-after") "$out/files-before" >"$out/diff" ||
        fail "files left by the uninstall: $(cat "$out/diff")"
    diff <(sed '/^\[HKEY_CURRENT_USER\\Software\\Microsoft\\Installer[]\\]/,/^$/d' "$out/reg-after") \
        <(sed '/^\[HKEY_CURRENT_USER\\Software\\Microsoft\\Installer[]\\]/,/^$/d' "$out/reg-before") >"$out/diff" ||
        fail "registry left by the uninstall: $(cat "$out/diff")"
    if grep -qi quilmarn "$out/reg-after"; then fail "the registry still names the tools: $(grep -i quilmarn "$out/reg-after")"; fi
}

# --- Installed, run, updated, removed.
install_msi "$msi"
version=$(in_work "lumeda --version" | tr -d '\r')
[[ "$version" =~ ^lumeda\ 5\.20 ]] || fail "lumeda through the PATH: '$version'"
version=$(in_work "carvolt --version" | tr -d '\r')
[[ "$version" =~ ^carvolt\ 5\.20 ]] || fail "carvolt through the PATH: '$version'"
update_installed_viewer "A text stored in the installed viewer"
uninstall_msi "$msi"

# --- A later version replaces this one: one product, the folder once on
# the PATH, and its uninstall leaves nothing either.
cmake -DMSI_STAGE="$files" -DMSI_OUT="$out/later.msi" -DMSI_VERSION=5.21.0 \
    -DMSI_ICON="$build/viewer/lumeda-resources/lumeda.ico" -P "$src/cmake/make-msi.cmake" >"$out/later.log" 2>&1 ||
    fail "making a later version: $(cat "$out/later.log")"
install_msi "$msi"
update_installed_viewer "A text of the first version"
install_msi "$out/later.msi"
products=$(win reg query 'HKCU\Software\Microsoft\Installer\Products' /s 2>/dev/null | tr -d '\r' | grep -c 'ProductName.*Quilmarn System tools')
[ "$products" = 1 ] || fail "$products products installed after the later version"
win reg query 'HKCU\Software\Microsoft\Installer\Products' /s 2>/dev/null | tr -d '\r' | grep -q 'Version.*0x5150000' ||
    fail "the later version (5.21.0) is not the one installed"
update_installed_viewer "A text of the later version"
uninstall_msi "$out/later.msi"

[ "$failures" = 0 ] && echo "all checks passed"
[ "$failures" = 0 ]
