#!/usr/bin/env bash
# Names outside ASCII on the Windows command line, under Wine, in every form
# that takes one: lumeda's --export, --import and --exe, carvolt's menus in
# a batch, and the viewer's own name (its NAME.TXT). A name whose every
# character has a code page 437 form (é, Ω) works as typed; one with a
# character outside it (€, a CJK character) is refused with one line on
# standard error and exit code 2, and nothing changes. Messages written to
# a file end in CR LF; on the console they show every character (the
# program's own name in its --version, € in a refusal). Device names are
# no files.
#
#   names_e2e.sh LUMEDA_EXE CARVOLT_EXE MKMENU  (WINE_PREFIX, WINLAUNCH and CONSHOT set)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
lumeda=${1:?usage: names_e2e.sh LUMEDA_EXE CARVOLT_EXE MKMENU}
carvolt=${2:?usage: names_e2e.sh LUMEDA_EXE CARVOLT_EXE MKMENU}
mkmenu=${3:?usage: names_e2e.sh LUMEDA_EXE CARVOLT_EXE MKMENU}
refused=": not a DOS name (a character outside code page 437)"

# One scratch directory per case: the viewer, as lumeda.exe.
scratch() {
    rm -rf "$work/case" && mkdir "$work/case" && cp "$lumeda" "$work/case/lumeda.exe"
}
in_case() { (cd "$work/case" && timeout -k 5 120 wine "$WINLAUNCH" "$@" </dev/null); }
listing() { (cd "$work/case" && ls -A | sort | tr '\n' ' '); }
# The file's bytes are exactly the line given, ended by CR LF.
is_line() { [ "$(cat "$1")" = "$2"$'\r' ] && [ "$(tail -c 2 "$1" | od -An -c | tr -d ' ')" = '\r\n' ]; }

# name  upper-case form ('' when it has no code page 437 form)
names=("été éTé" "Ωmega ΩMEGA" "€uro -" "東京 -")
for entry in "${names[@]}"; do
    read -r name upper <<<"$entry"
    [ "$upper" = - ] && upper=

    # --export
    scratch
    before=$(listing)
    in_case lumeda.exe --export "$name.txt" 2>"$work/err.txt"
    code=$?
    if [ -n "$upper" ]; then
        in_case lumeda.exe --export DOC.TXT
        [ "$code" = 0 ] && cmp -s "$work/case/$name.txt" "$work/case/DOC.TXT" ||
            fail "--export $name.txt (exit $code): $(listing)"
    else
        [ "$code" = 2 ] || fail "--export $name.txt: exit $code"
        is_line "$work/err.txt" "lumeda: $name.txt$refused" || fail "--export $name.txt said: $(cat -A "$work/err.txt")"
        [ "$(listing)" = "$before" ] || fail "--export $name.txt made: $(listing)"
    fi

    # --import
    scratch
    printf 'The imported title\r\n' >"$work/case/$name.txt"
    viewer=$(sha256sum <"$work/case/lumeda.exe")
    in_case lumeda.exe --import "$name.txt" 2>"$work/err.txt"
    code=$?
    if [ -n "$upper" ]; then
        [ "$code" = 0 ] || fail "--import $name.txt: exit $code: $(cat "$work/err.txt")"
        in_case lumeda.exe --export - | head -1 | grep -q '^The imported title' || fail "--import $name.txt: not stored"
    else
        [ "$code" = 2 ] || fail "--import $name.txt: exit $code"
        is_line "$work/err.txt" "lumeda: $name.txt$refused" || fail "--import $name.txt said: $(cat -A "$work/err.txt")"
        [ "$(sha256sum <"$work/case/lumeda.exe")" = "$viewer" ] || fail "--import $name.txt changed the viewer"
    fi

    # --exe
    scratch
    cp "$lumeda" "$work/case/$name.exe"
    other=$(sha256sum <"$work/case/$name.exe")
    printf "Another viewer's title\r\n" >"$work/case/new.txt"
    in_case lumeda.exe --exe "$name.exe" --import new.txt 2>"$work/err.txt"
    code=$?
    if [ -n "$upper" ]; then
        [ "$code" = 0 ] || fail "--exe $name.exe: exit $code: $(cat "$work/err.txt")"
        in_case lumeda.exe --exe "$name.exe" --export - | head -1 | grep -q "^Another viewer's title" ||
            fail "--exe $name.exe: not stored there"
    else
        [ "$code" = 2 ] || fail "--exe $name.exe: exit $code"
        is_line "$work/err.txt" "lumeda: $name.exe$refused" || fail "--exe $name.exe said: $(cat -A "$work/err.txt")"
        [ "$(sha256sum <"$work/case/$name.exe")" = "$other" ] || fail "--exe $name.exe changed it"
    fi

    # carvolt's batch
    scratch
    cp "$carvolt" "$work/case/carvolt.exe"
    (cd "$work/case" && "$mkmenu" old "$name.EXE" --at 23456 >/dev/null && "$mkmenu" new ZK.EXE --at 30000 >/dev/null) ||
        fail "mkmenu for $name"
    old=$(sha256sum <"$work/case/$name.EXE")
    before=$(listing)
    in_case carvolt.exe "$name" >"$work/out.txt" 2>"$work/err.txt"
    code=$?
    if [ -n "$upper" ]; then
        [ "$code" = 0 ] || fail "carvolt $name: exit $code: $(cat "$work/out.txt" "$work/err.txt")"
        grep -q "^\* Completed: $upper is ready to use."$'\r'"$" "$work/out.txt" || fail "carvolt $name: $(cat -A "$work/out.txt")"
        bkp=$(cd "$work/case" && ls | grep -ix "$upper.BKP")
        [ -n "$bkp" ] && [ "$(sha256sum <"$work/case/$bkp")" = "$old" ] || fail "carvolt $name: no backup: $(listing)"
    else
        [ "$code" = 2 ] && [ ! -s "$work/out.txt" ] || fail "carvolt $name: exit $code: $(cat "$work/out.txt")"
        is_line "$work/err.txt" "carvolt: $name$refused" || fail "carvolt $name said: $(cat -A "$work/err.txt")"
        [ "$(listing)" = "$before" ] || fail "carvolt $name changed: $(listing)"
    fi

    # The viewer's own name: its text file, or the refusal on the console.
    scratch
    mv "$work/case/lumeda.exe" "$work/$name.exe"
    if [ -n "$upper" ]; then
        start_pane "$name.exe"
        wait_row 25 "Of File:" || fail "$name.exe did not start"
        send F1
        wait_row 25 " $upper.TXT: F6:Dump Text" || fail "$name.exe's prompt"
        send F6
        wait_row 25 "Of File:" || fail "$name.exe: back after the dump"
        [ -n "$(cd "$work" && ls | grep -ix "$upper.TXT")" ] || fail "$name.exe's dump: $(ls "$work")"
        send Escape
        [ "$(wait_exit)" = 0 ] || fail "$name.exe's exit code"
        wait_pane_done
        # Its name in its --version, on the console.
        start_pane "$name.exe" --version
        [ "$(wait_exit)" = 0 ] || fail "$name.exe --version's exit code"
        grep -q "^$name 5\.20" "$work/dump.final" || fail "$name.exe --version showed: $(sed -n 2,4p "$work/dump.final")"
        wait_pane_done
    else
        start_pane "$name.exe"
        [ "$(wait_exit)" = 2 ] || fail "$name.exe's exit code"
        # The rows as one text: the line wraps at the console's width.
        sed -n 2,26p "$work/dump.final" | tr -d '\n' |
            grep -qF "$name: $name.exe$refused; the viewer's text file is named after it: rename the viewer" ||
            fail "$name.exe showed: $(sed -n 2,4p "$work/dump.final")"
        wait_pane_done
    fi
    rm -f "$work/$name.exe" "$work"/*.TXT "$work"/*.txt
done

# Device names are no files, with or without an extension: an export to
# one is the fatal error 5, an import from one "File Not Found", as the
# manual says.
scratch
for device in NUL nul.txt COM1 LPT1.TXT; do
    in_case lumeda.exe --export "$device" 2>"$work/err.txt"
    code=$?
    [ "$code" = 5 ] && grep -q "Runtime error 005 at create $device\." "$work/err.txt" ||
        fail "--export $device: exit $code: $(cat "$work/err.txt")"
done
for device in CON NUL aux.txt; do
    in_case lumeda.exe --import "$device" 2>"$work/err.txt"
    code=$?
    [ "$code" != 0 ] && is_line "$work/err.txt" "lumeda: $device: File Not Found" ||
        fail "--import $device: exit $code: $(cat -A "$work/err.txt")"
done

finish
