#!/usr/bin/env bash
# carvolt's batch against a shell loop doing the same file work with cp.
#
#   bench/batch_bench.sh CARVOLT MKMENU [MENUS] [MIB]
#
# Makes MENUS (100) release-5.0 menus of MIB (1) MiB each and a release-5.2
# ZK.EXE of the same size in a scratch directory, then times, once each
# after one warm-up round of both:
#   batch  carvolt M001 ... M100 (one process: rename, copy through a
#          flushed temporary file, record transfer, for every menu);
#   loop   for each menu: mv NAME.EXE NAME.BKP; cp --preserve=timestamps
#          ZK.EXE NAME.EXE (two processes per menu, nothing flushed);
#   loop+sync  the same with `sync NAME.EXE` after each cp, so that it
#          flushes as many files as the batch does.
# The batch's flushes (fsync calls) are counted in a separate run under
# strace. Prints the times and the ratios batch/loop and batch/loop+sync.
set -euo pipefail
carvolt=$(realpath "$1") mkmenu=$(realpath "$2")
menus=${3:-100} mib=${4:-1}
size=$((mib * 1048576))
work=$(mktemp -d "${TMPDIR:-/tmp}/batch_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

"$mkmenu" new ZK.EXE --size "$size" >/dev/null
"$mkmenu" old ORIG.EXE --size "$size" >/dev/null
names=()
for i in $(seq -f '%03g' 1 "$menus"); do names+=("M$i"); done

fresh() {
  rm -f ./*.BKP
  for n in "${names[@]}"; do cp ORIG.EXE "$n.EXE"; done
  sync
}
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

run_batch() { "$carvolt" "${names[@]}" >/dev/null; }
run_loop() {
  for n in "${names[@]}"; do
    mv "$n.EXE" "$n.BKP"
    cp --preserve=timestamps ZK.EXE "$n.EXE"
  done
}
run_loop_sync() {
  for n in "${names[@]}"; do
    mv "$n.EXE" "$n.BKP"
    cp --preserve=timestamps ZK.EXE "$n.EXE"
    sync "$n.EXE"
  done
}
timed() {
  fresh
  local t0 t1
  t0=$(now)
  "$1"
  t1=$(now)
  elapsed "$t0" "$t1"
}

# Warm-up: one round of each.
timed run_batch >/dev/null
timed run_loop >/dev/null
timed run_loop_sync >/dev/null

batch=$(timed run_batch)
loop=$(timed run_loop)
loop_sync=$(timed run_loop_sync)

flushes=unknown
if command -v strace >/dev/null; then
  fresh
  flushes=$(strace -f -qq -c -e trace=fsync,fdatasync,syncfs -o "$work/strace.txt" "$carvolt" "${names[@]}" >/dev/null &&
            awk '$NF ~ /^(fsync|fdatasync|syncfs)$/ { n += $4 } END { print n + 0 }' "$work/strace.txt")
fi

printf 'menus %d of %d MiB; batch flushes (fsync calls): %s\n' "$menus" "$mib" "$flushes"
printf 'batch      %8.3f s\n' "$batch"
printf 'loop       %8.3f s   ratio batch/loop      %s\n' "$loop" "$(ratio "$batch" "$loop")"
printf 'loop+sync  %8.3f s   ratio batch/loop+sync %s\n' "$loop_sync" "$(ratio "$batch" "$loop_sync")"
