#!/bin/sh
# start_order.sh BUILD_DIR: writes viewer/start_order.txt, the functions a
# start of lumeda runs (start, first page, Esc, end), in the order callgrind
# first met them. The static link puts them together (lld's
# --symbol-ordering-file), so that the start touches few pages of code.
# Names that the code no longer has are ignored by the link; run this again
# after changes to the start.
set -eu
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench/pager_bench" --spawn "$build/bench/bench_spawn" --quiet-ms 300 --exec \
    valgrind --tool=callgrind --demangle=no --callgrind-out-file="$out" "$build/viewer/lumeda" >/dev/null
grep -oE '^c?fn=\([0-9]+\) [^ ]+' "$out" | sed -E 's/^c?fn=\([0-9]+\) //' | grep -v '^0x' |
    awk '!seen[$0]++' >"$top/viewer/start_order.txt"
wc -l "$top/viewer/start_order.txt"
