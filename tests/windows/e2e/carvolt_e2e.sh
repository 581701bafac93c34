#!/usr/bin/env bash
# carvolt.exe under Wine: a menu upgraded at the prompt, in carvolt's
# colours, and from the command line, byte for byte as the Linux build
# upgrades the same fixture; temporary names already taken are passed over;
# a missing ZK.EXE stops the upgrade before anything changes, as on Linux.
#
#   carvolt_e2e.sh CARVOLT_EXE MKMENU [LINUX_CARVOLT]
#   (WINE_PREFIX, WINLAUNCH and CONSHOT set)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
carvolt=${1:?usage: carvolt_e2e.sh CARVOLT_EXE MKMENU [LINUX_CARVOLT]}
mkmenu=${2:?usage: carvolt_e2e.sh CARVOLT_EXE MKMENU [LINUX_CARVOLT]}
linux_carvolt=${3:-}
cp "$carvolt" "$work/carvolt.exe"

# A release-5.0 menu and the release-5.2 menu program, in DIR.
fixture() {
    mkdir -p "$1"
    (cd "$1" && "$mkmenu" old SALES.EXE --at 23456 >/dev/null && "$mkmenu" new ZK.EXE --at 30000 >/dev/null) ||
        fail "mkmenu in $1"
    touch -d '1994-03-17 12:34:57' "$1/SALES.EXE"
}
# Files of DIR1 and DIR2 (all but the programs) compared byte for byte.
same_files() {
    local a=$1 b=$2 f
    [ "$(cd "$a" && ls -A | grep -v '^carvolt' | sort)" = "$(cd "$b" && ls -A | grep -v '^carvolt' | sort)" ] ||
        fail "different files: $(cd "$a" && ls -A | tr '\n' ' ') / $(cd "$b" && ls -A | tr '\n' ' ')"
    for f in $(cd "$b" && ls -A | grep -v '^carvolt'); do
        cmp -s "$a/$f" "$b/$f" || fail "$f differs between the Windows and the Linux run"
    done
}

# --- At the prompt, in the pane.
fixture "$work"
old=$(sha256sum <"$work/SALES.EXE")
start_pane carvolt.exe
wait_row 25 'Press "ENTER" to continue.' || fail "the about box"
fg() { echo $((0x$(attr_at "$1" "$2") & 0x0F)); }
[ "$(fg 5 2)" = 7 ] || fail "frame colour $(attr_at 5 2)"
[ "$(fg 7 2)" = 13 ] || fail "name colour $(attr_at 7 2)"
send Enter
wait_row 5 "Enter Menu Name" || fail "the name prompt"
send_text sales
send Enter
code=$(wait_exit)
[ "$code" = 0 ] || fail "exit code at the prompt: $code"
# The screen the run left stays readable in the user's own buffer, in its
# colours.
final=$(grep -n -F "* Completed: SALES is ready to use." "$work/dump.final" | head -1 | cut -d: -f1)
if [ -z "$final" ] || [ "$final" -gt 26 ]; then
    fail "the progress lines are not left in the user's buffer: $(sed -n 2,26p "$work/dump.final")"
else
    attrs=$(sed -n "$((final + 25))p" "$work/dump.final" | cut -c1-4)
    [ "$attrs" != 0007 ] || fail "the progress line lost its colour"
fi
wait_pane_done
[ "$(sha256sum <"$work/SALES.BKP")" = "$old" ] || fail "SALES.BKP is not the old menu"
cmp -s <(head -c 1000 "$work/SALES.EXE") <(head -c 1000 "$work/ZK.EXE") || fail "SALES.EXE is not ZK.EXE's program"
if [ -n "$linux_carvolt" ]; then
    fixture "$work/linux-prompt"
    (cd "$work/linux-prompt" && "$linux_carvolt" SALES.EXE >/dev/null) || fail "the Linux run"
    mkdir -p "$work/windows-prompt"
    cp -p "$work/SALES.EXE" "$work/SALES.BKP" "$work/ZK.EXE" "$work/windows-prompt/"
    same_files "$work/windows-prompt" "$work/linux-prompt"
fi

# --- From the command line, beside the Linux build on the same fixture.
fixture "$work/win"
(cd "$work/win" && timeout -k 5 120 wine "$WINLAUNCH" ../carvolt.exe SALES.EXE >../out.txt 2>../err.txt </dev/null)
code=$?
[ "$code" = 0 ] || fail "batch exit code $code: $(cat "$work/out.txt" "$work/err.txt")"
grep -q "Completed: SALES is ready to use."$'\r'"$" "$work/out.txt" || fail "batch output: $(cat -A "$work/out.txt")"
[ ! -s "$work/err.txt" ] || fail "batch messages: $(cat "$work/err.txt")"
if [ -n "$linux_carvolt" ]; then
    fixture "$work/lin"
    (cd "$work/lin" && "$linux_carvolt" SALES.EXE >../lin-out.txt) || fail "the Linux batch run"
    same_files "$work/win" "$work/lin"
    # The same progress lines, each ending in CR LF as Windows text does.
    sed 's/$/\r/' "$work/lin-out.txt" | cmp -s - "$work/out.txt" ||
        fail "the progress lines differ from Linux's: $(cat -A "$work/out.txt")"
    [ "$(stat -c %Y "$work/win/SALES.EXE")" = "$(stat -c %Y "$work/lin/SALES.EXE")" ] || fail "SALES.EXE's date"
fi

# --- Temporary names already taken (in any case): passed over, left alone.
fixture "$work/taken"
echo "mine" >"$work/taken/SALES.\$00"
echo "also mine" >"$work/taken/sales.\$01"
(cd "$work/taken" && timeout -k 5 120 wine "$WINLAUNCH" ../carvolt.exe SALES.EXE >../out.txt 2>&1 </dev/null)
code=$?
[ "$code" = 0 ] || fail "with taken temporary names: exit code $code: $(cat "$work/out.txt")"
[ "$(cat "$work/taken/SALES.\$00")" = mine ] || fail "SALES.\$00 changed"
[ "$(cat "$work/taken/sales.\$01")" = "also mine" ] || fail "sales.\$01 changed"
if [ -n "$linux_carvolt" ]; then
    fixture "$work/taken-lin"
    echo "mine" >"$work/taken-lin/SALES.\$00"
    echo "also mine" >"$work/taken-lin/sales.\$01"
    (cd "$work/taken-lin" && "$linux_carvolt" SALES.EXE >/dev/null) || fail "the Linux run with taken names"
    same_files "$work/taken" "$work/taken-lin"
fi

# --- A menu named with a line feed (no such file on Windows): its message
# is one line, the name quoted.
fixture "$work/quoted"
(cd "$work/quoted" && timeout -k 5 120 wine "$WINLAUNCH" ../carvolt.exe $'a\nb' >../out.txt 2>../err.txt </dev/null)
code=$?
[ "$code" = 7 ] || fail "a menu named with a line feed: exit code $code: $(cat "$work/err.txt")"
[ "$(tr -d '\r' <"$work/err.txt")" = "carvolt: 'A'\$'\\n''B': Menu Not Found: 'A'\$'\\n''B.EXE'" ] ||
    fail "a menu named with a line feed: $(cat "$work/err.txt")"

# --- No ZK.EXE: refused before anything changes.
fixture "$work/nozk"
rm "$work/nozk/ZK.EXE"
before=$(sha256sum <"$work/nozk/SALES.EXE")
(cd "$work/nozk" && timeout -k 5 120 wine "$WINLAUNCH" ../carvolt.exe SALES.EXE >../out.txt 2>../err.txt </dev/null)
code=$?
[ "$code" != 0 ] || fail "no ZK.EXE: exit code 0"
[ "$(sha256sum <"$work/nozk/SALES.EXE")" = "$before" ] || fail "no ZK.EXE: SALES.EXE changed"
[ ! -e "$work/nozk/SALES.BKP" ] || fail "no ZK.EXE: SALES.BKP made"
if [ -n "$linux_carvolt" ]; then
    fixture "$work/nozk-lin"
    rm "$work/nozk-lin/ZK.EXE"
    (cd "$work/nozk-lin" && "$linux_carvolt" SALES.EXE >../lin-out.txt 2>../lin-err.txt)
    linux_code=$?
    [ "$code" = "$linux_code" ] || fail "no ZK.EXE: exit code $code, on Linux $linux_code"
    for stream in out err; do
        sed 's/$/\r/' "$work/lin-$stream.txt" | cmp -s - "$work/$stream.txt" ||
            fail "no ZK.EXE: standard $stream differs from Linux's: $(cat -A "$work/$stream.txt")"
    done
fi

# --- Names: the dots of a directory stay, ZK.EXE itself is refused, and a
# dry run finds a menu named twice as the real run does.
fixture "$work/names"
mkdir "$work/names/MY.DIR"
mv "$work/names/SALES.EXE" "$work/names/MY.DIR/SALES.EXE"
cp "$work/names/MY.DIR/SALES.EXE" "$work/names/STOCK.EXE"
zk_before=$(sha256sum <"$work/names/ZK.EXE")
(cd "$work/names" && timeout -k 5 120 wine "$WINLAUNCH" ../carvolt.exe --dry-run STOCK '.\stock.exe' >../out.txt 2>&1 </dev/null)
code=$?
[ "$code" = 7 ] || fail "a dry run of one menu named twice: exit code $code: $(cat "$work/out.txt")"
grep -qF 'carvolt: .\STOCK: Error Renaming Menu: .\STOCK' "$work/out.txt" || fail "the second name's check: $(cat "$work/out.txt")"
(cd "$work/names" && timeout -k 5 120 wine "$WINLAUNCH" ../carvolt.exe '.\zk' 'MY.DIR\SALES' >../out.txt 2>&1 </dev/null)
code=$?
[ "$code" = 7 ] || fail "ZK.EXE among the menus: exit code $code: $(cat "$work/out.txt")"
grep -qF 'Not Upgraded: .\ZK.EXE is the new menu program' "$work/out.txt" || fail "ZK.EXE not refused: $(cat "$work/out.txt")"
grep -qF 'Completed: MY.DIR\SALES is ready to use.' "$work/out.txt" || fail "MY.DIR\\SALES: $(cat "$work/out.txt")"
[ -f "$work/names/MY.DIR/SALES.BKP" ] || fail "no MY.DIR\\SALES.BKP"
[ "$(sha256sum <"$work/names/ZK.EXE")" = "$zk_before" ] || fail "ZK.EXE changed"
[ ! -e "$work/names/ZK.BKP" ] || fail "ZK.EXE renamed"

finish
