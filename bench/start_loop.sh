#!/bin/sh
# start_loop.sh N PROGRAM [ARG...]: N starts of PROGRAM, one after another.
# Run it under `pager_bench --exec`, which types the key that ends each
# start, with a profiler around it (see README.md).
n=$1
shift
i=0
while [ "$i" -lt "$n" ]; do
  "$@"
  i=$((i + 1))
done
