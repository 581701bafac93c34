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
# functions (each runs at the start of a static program) and their AVX2
# forms, the ones this machine's CPU takes (callgrind's emulated CPU is
# given others), and the locks that the C library takes around its stdio and
# malloc, which callgrind's run does not show.
set -eu
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp)
trap 'rm -f "$out" "$out.list" "$out.mem"' EXIT
"$build/bench/pager_bench" --spawn "$build/bench/bench_spawn" --quiet-ms 300 --exec \
    valgrind --tool=callgrind --demangle=no --callgrind-out-file="$out" "$build/viewer/lumeda" >/dev/null
grep -oE '^c?fn=\([0-9]+\) [^ ]+' "$out" | sed -E 's/^c?fn=\([0-9]+\) //' | grep -v '^0x' |
    cat - >"$out.list"
nm "$build/viewer/lumeda" | awk '$2 == "i" || ($2 ~ /^[tT]$/ && ($3 ~ /_ifunc$/ || ($3 ~ /^__[a-z0-9]+_avx2/ && $3 !~ /rtm/))) {print $3}' >>"$out.list"
printf '%s\n' pthread_mutex_lock pthread_mutex_unlock __pthread_mutex_lock __pthread_mutex_unlock >>"$out.list"
"$build/bench/pager_bench" --spawn "$build/bench/bench_spawn" --quiet-ms 300 --exec \
    valgrind --tool=lackey --trace-mem=yes --log-file="$out.mem" "$build/viewer/lumeda" >/dev/null
"$top/bench/touched_data.py" "$build/viewer/lumeda" "$out.mem" >>"$out.list"
rm -f "$out.mem"
awk '!seen[$0]++' "$out.list" >"$top/viewer/start_order.txt"
rm -f "$out.list"
wc -l "$top/viewer/start_order.txt"
