#!/usr/bin/env bash
# lumeda.exe under Wine: it pages its document in its colours, dumps it,
# loads an edited text and stores it inside its own executable so that the
# next start shows it; a read-only executable refuses the update; a second
# run updating the executable meanwhile, or two at once, leave one run's
# text whole.
#
#   lumeda_e2e.sh LUMEDA_EXE  (WINE_PREFIX, WINLAUNCH and CONSHOT set)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
lumeda=${1:?usage: lumeda_e2e.sh LUMEDA_EXE}
cp "$lumeda" "$work/lumeda.exe"
original=$(sha256sum <"$work/lumeda.exe")

# --- Paging, in the viewer's colours.
start_pane lumeda.exe
wait_row 25 "Top Of File:" || fail "the viewer did not start"
[ "$(row 1 | cut -c1-19)" = "The Quilmarn System" ] || fail "title row: '$(row 1)'"
# Columns 1-79 of the first two rows (the viewer leaves column 80 alone).
[ "$(row_attrs 1 | cut -c1-316)" = "$(printf '001b%.0s' $(seq 79))" ] || fail "title row colours: $(row_attrs 1)"
[ "$(row_attrs 2 | cut -c1-316)" = "$(printf '000f%.0s' $(seq 79))" ] || fail "second row colours: $(row_attrs 2)"
wait_cursor_hidden || fail "the parked cursor shows: $(cursor)"
send PageDown
wait_row 25 "Mid Of File:" || fail "PgDn"
send_end
wait_row 25 "End Of File:" || fail "End"
send_home
wait_row 25 "Top Of File:" || fail "Home"

# --- Dump (F1, F6): the document as LUMEDA.TXT in the current directory.
send F1
wait_row 25 "F6" || fail "the F1 prompt"
send F6
wait_row 25 "Of File:" || fail "back after the dump"
[ -f "$work/LUMEDA.TXT" ] || fail "no LUMEDA.TXT after F6"
head -1 "$work/LUMEDA.TXT" | grep -q "^The Quilmarn System" || fail "LUMEDA.TXT's first line: $(head -1 "$work/LUMEDA.TXT")"

# --- Load an edited text (F1, F9) and leave: the executable is updated.
sed -i '1s/.*/Wine title for the next run\r/' "$work/LUMEDA.TXT"
send F1
wait_row 25 "F6" || fail "the F1 prompt again"
send F9
wait_row 1 "Wine title for the next run" || fail "the loaded text"
send Escape
code=$(wait_exit)
[ "$code" = 0 ] || fail "exit code after the update: $code"
wait_pane_done
[ "$(sha256sum <"$work/lumeda.exe")" != "$original" ] || fail "the executable did not change"

# The next start shows the new text, and the image left aside is gone.
start_pane lumeda.exe
wait_row 1 "Wine title for the next run" || fail "the new text at the next start"
left=$(ls -A "$work" | grep -c '^\.lumeda\.exe\.' || true)
[ "$left" = 0 ] || fail "left beside the executable: $(ls -A "$work" | grep '^\.lumeda')"
send Escape
[ "$(wait_exit)" = 0 ] || fail "exit code of the second run"
wait_pane_done

# --- A second run updating the executable during this run's session: the
# outcome is one run's text whole, and the executable still starts.
start_pane lumeda.exe
wait_row 25 "Of File:" || fail "third start"
sed '1s/.*/Text of the plain run\r/' "$work/LUMEDA.TXT" >"$work/OTHER.TXT"
wine_run lumeda.exe --import OTHER.TXT || fail "the plain import during the session"
sed -i '1s/.*/Text of the screen run\r/' "$work/LUMEDA.TXT"
send F1
wait_row 25 "F6" || fail "the F1 prompt in the third run"
send F9
wait_row 1 "Text of the screen run" || fail "the loaded text of the third run"
send Escape
[ "$(wait_exit)" = 0 ] || fail "exit code of the third run"
wait_pane_done
wine_run lumeda.exe --export NOW.TXT || fail "export after both updates"
if cmp -s "$work/NOW.TXT" "$work/LUMEDA.TXT"; then :
elif cmp -s "$work/NOW.TXT" "$work/OTHER.TXT"; then :
else fail "the executable holds neither run's text whole"; fi

# --- Two plain imports at once: one run's text whole, nothing left over
# once a later start has cleaned up.
sed '1s/.*/Text of run A\r/' "$work/LUMEDA.TXT" >"$work/A.TXT"
sed '1s/.*/Text of run B\r/' "$work/LUMEDA.TXT" >"$work/B.TXT"
wine_run lumeda.exe --import A.TXT >"$work/a.out" 2>&1 &
a=$!
wine_run lumeda.exe --import B.TXT >"$work/b.out" 2>&1 &
b=$!
wait $a || fail "run A: $(cat "$work/a.out")"
wait $b || fail "run B: $(cat "$work/b.out")"
wine_run lumeda.exe --export NOW.TXT || fail "export after the two imports"
if cmp -s "$work/NOW.TXT" "$work/A.TXT"; then :
elif cmp -s "$work/NOW.TXT" "$work/B.TXT"; then :
else fail "after two imports at once the executable holds neither text whole"; fi
left=$(ls -A "$work" | grep -c '^\.lumeda\.exe\.' || true)
[ "$left" = 0 ] || fail "left beside the executable after a later start: $(ls -A "$work" | grep '^\.lumeda')"

# --- Scripted use through pipes: the export to standard output is the
# file's bytes; an import from standard input of more lines than the
# document holds stores the first 277 and warns; a wrong option is one line
# naming the program, exit 2.
pipe_run() {
    (cd "$work" && timeout -k 5 120 wine "$WINLAUNCH" "$@")
}
pipe_run lumeda.exe --export - </dev/null >"$work/piped.txt" || fail "export to standard output"
wine_run lumeda.exe --export FILE.TXT || fail "export to a file"
cmp -s "$work/piped.txt" "$work/FILE.TXT" || fail "the piped export differs from the file's"
for i in $(seq 300); do printf 'Piped line %d\r\n' "$i"; done >"$work/LONG.TXT"
pipe_run lumeda.exe --import - <"$work/LONG.TXT" >"$work/out.txt" 2>"$work/err.txt"
code=$?
[ "$code" = 0 ] || fail "import from standard input: exit $code ($(cat "$work/err.txt"))"
grep -q "Warning: Text may be lost!" "$work/err.txt" || fail "no warning for 300 lines: $(cat "$work/err.txt")"
wine_run lumeda.exe --export NOW.TXT || fail "export after the piped import"
head -277 "$work/LONG.TXT" | cmp -s - "$work/NOW.TXT" || fail "the piped import did not store the first 277 lines"
pipe_run lumeda.exe --bogus </dev/null >"$work/out.txt" 2>"$work/err.txt"
code=$?
[ "$code" = 2 ] || fail "an unknown option: exit $code"
[ "$(tr -d '\r' <"$work/err.txt")" = "lumeda: unknown option '--bogus' (try 'lumeda --help')" ] ||
    fail "the usage error: $(cat "$work/err.txt")"
# Names with a control character show quoted, each message one line.
pipe_run lumeda.exe --import $'a\nb' </dev/null >"$work/out.txt" 2>"$work/err.txt"
[ "$(tr -d '\r' <"$work/err.txt")" = "lumeda: 'a'\$'\\n''b': File Not Found" ] ||
    fail "a name with a line feed: $(cat "$work/err.txt")"
pipe_run lumeda.exe --import $'x\xc2\x9by' </dev/null >"$work/out.txt" 2>"$work/err.txt"
[ "$(tr -d '\r' <"$work/err.txt")" = "lumeda: 'x'\$'\\302\\233''y': not a DOS name (a character outside code page 437)" ] ||
    fail "a name with a C1 control: $(cat "$work/err.txt")"
pipe_run lumeda.exe $'--bad\e[2J' </dev/null >"$work/out.txt" 2>"$work/err.txt"
[ "$(tr -d '\r' <"$work/err.txt")" = "lumeda: unknown option '--bad'\$'\\e''[2J' (try 'lumeda --help')" ] ||
    fail "an option with an escape: $(cat "$work/err.txt")"

# --- The system's text: a UTF-8 note with LF line ends, named with a letter
# outside the ANSI code page (the command line is taken in Unicode), is
# imported decoded into code page 437; --text writes UTF-8 with CR LF.
printf 'Caf\xc3\xa9 \xce\xa9 notes\nbox \xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\n' >"$work/Ωnotes.txt"
wine_run lumeda.exe --import Ωnotes.txt 2>"$work/err.txt" || fail "import of a UTF-8 note: $(cat "$work/err.txt")"
[ ! -s "$work/err.txt" ] || fail "the import of a UTF-8 note said: $(cat "$work/err.txt")"
wine_run lumeda.exe --export NOW.TXT || fail "export after the UTF-8 import"
{ printf 'Caf\x82 \xea notes\r\nbox \xc9\xcd\xbb\r\n'; for i in $(seq 22); do printf '\r\n'; done; } >"$work/want.txt"
cmp -s "$work/NOW.TXT" "$work/want.txt" || fail "the UTF-8 note as stored: $(od -c "$work/NOW.TXT" | head -3)"
wine_run lumeda.exe --export Ωtext.txt --text || fail "the text export to a file"
{ printf 'Caf\xc3\xa9 \xce\xa9 notes\r\nbox \xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\r\n'
  for i in $(seq 22); do printf '\r\n'; done; } >"$work/want.txt"
cmp -s "$work/Ωtext.txt" "$work/want.txt" || fail "the text export: $(od -c "$work/Ωtext.txt" | head -3)"
pipe_run lumeda.exe --export - --text </dev/null >"$work/piped.txt" || fail "the text export to standard output"
cmp -s "$work/piped.txt" "$work/want.txt" || fail "the piped text export: $(od -c "$work/piped.txt" | head -3)"

# --- A read-only executable: the update is refused with error 5 and the
# file is unchanged.
before=$(sha256sum <"$work/lumeda.exe")
chmod a-w "$work/lumeda.exe"
wine_run lumeda.exe --import OTHER.TXT 2>"$work/err.txt"
code=$?
[ "$code" = 5 ] || fail "import into a read-only executable: exit $code ($(cat "$work/err.txt"))"
[ "$(sha256sum <"$work/lumeda.exe")" = "$before" ] || fail "the read-only executable changed"
chmod u+w "$work/lumeda.exe"

finish
