#!/bin/sh
# start_order.sh BUILD_DIR: writes viewer/start_order.txt, the functions a
# start of lumeda runs (start, first page, Esc, end), in the order callgrind
# first met them, then the data objects it reads or writes (valgrind's
# lackey, touched_data.py), in the order first touched. The static link puts
# each kind together (lld's --symbol-ordering-file), so that the start
# touches few pages of code and of data: a page of .data or .bss first
# written costs a fault of its own.
# Names that the code no longer has are ignored by the link; run this again
# after changes to the start.
#
# Added to what callgrind saw: the C library's selectors of its string
# functions (each runs at the start of a static program) and the forms they
# choose on this machine's CPU, and the locks that the C library takes
# around its stdio and malloc, which callgrind's run does not show.
# Callgrind's emulated CPU is given other forms than the real one (AVX2
# where this CPU takes the EVEX or AVX-512 ones): with gdb, the forms are
# read from the program's own selector slots after its start, and the ones
# only callgrind took are left out; without gdb, the AVX2 forms are taken.
set -eu
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
exe=$build/viewer/lumeda
out=$(mktemp)
forms=$(mktemp)
trap 'rm -f "$out" "$out.list" "$out.mem" "$forms"' EXIT
"$build/bench/pager_bench" --spawn "$build/bench/bench_spawn" --quiet-ms 300 --exec \
    valgrind --tool=callgrind --demangle=no --callgrind-out-file="$out" "$exe" >/dev/null
if command -v gdb >/dev/null; then
    # Each IRELATIVE slot holds the form its selector chose, once main runs.
    set --
    for slot in $(readelf -rW "$exe" | awk '/IRELATIV/ {print $1}'); do
        set -- "$@" -ex "info symbol *(void**)0x$slot"
    done
    gdb -q -batch -ex 'break main' -ex run "$@" "$exe" </dev/null 2>/dev/null |
        awk '/ in section / {print $1}' | sort -u >"$forms"
fi
variant='^__[a-z0-9_]+_(sse2|ssse3|sse4_1|sse42|avx|avx2|evex|avx512)(_|$)'
grep -oE '^c?fn=\([0-9]+\) [^ ]+' "$out" | sed -E 's/^c?fn=\([0-9]+\) //' | grep -v '^0x' |
    if [ -s "$forms" ]; then grep -vE "$variant" || true; else cat; fi >"$out.list"
nm "$exe" | awk '$2 == "i" || ($2 ~ /^[tT]$/ && $3 ~ /_ifunc$/) {print $3}' >>"$out.list"
if [ -s "$forms" ]; then
    cat "$forms" >>"$out.list"
else
    nm "$exe" | awk '$2 ~ /^[tT]$/ && $3 ~ /^__[a-z0-9]+_avx2/ && $3 !~ /rtm/ {print $3}' >>"$out.list"
fi
printf '%s\n' pthread_mutex_lock pthread_mutex_unlock __pthread_mutex_lock __pthread_mutex_unlock >>"$out.list"
"$build/bench/pager_bench" --spawn "$build/bench/bench_spawn" --quiet-ms 300 --exec \
    valgrind --tool=lackey --trace-mem=yes --log-file="$out.mem" "$exe" >/dev/null
"$top/bench/touched_data.py" "$exe" "$out.mem" >>"$out.list"
rm -f "$out.mem"
awk '!seen[$0]++' "$out.list" >"$top/viewer/start_order.txt"
rm -f "$out.list"
wc -l "$top/viewer/start_order.txt"
