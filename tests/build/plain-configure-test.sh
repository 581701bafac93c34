#!/usr/bin/env bash
# A plain configure of the programs needs none of the test libraries: with
# GoogleTest, Google Benchmark or libvterm out of reach it succeeds, leaves
# the tests out and builds the programs' targets; asked for the tests, it
# still fails for want of them.
#
#   plain-configure-test.sh CMAKE SOURCE_DIR
set -euo pipefail
cmake=$1 src=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# NAME | what the configure is kept from
cases=(
    "no GoogleTest|-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"
    "no Google Benchmark|-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"
    "no libvterm|-DPKG_CONFIG_EXECUTABLE=/nonexistent/pkg-config"
)
n=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name flag <<<"$entry"
    n=$((n + 1))
    build=$scratch/build-$n
    if ! "$cmake" -S "$src" -B "$build" "$flag" >"$scratch/log" 2>&1; then
        echo "FAIL $name: the plain configure fails:"
        tail -15 "$scratch/log"
        failures=$((failures + 1))
    elif grep -q '^MENUTOOLS_TESTS:BOOL=ON' "$build/CMakeCache.txt"; then
        echo "FAIL $name: the tests are still asked for"
        failures=$((failures + 1))
    elif ! "$cmake" --build "$build" --target help >"$scratch/targets" 2>&1 || ! grep -q 'carvolt' "$scratch/targets"; then
        echo "FAIL $name: the configure has no carvolt target"
        failures=$((failures + 1))
    else
        echo "ok   $name: configured without the tests"
    fi
    if "$cmake" -S "$src" -B "$scratch/asked-$n" -DMENUTOOLS_TESTS=ON "$flag" >"$scratch/log" 2>&1; then
        echo "FAIL $name: the tests asked for configure without their library"
        failures=$((failures + 1))
    else
        echo "ok   $name: the tests asked for need their library"
    fi
done

[ "$failures" -eq 0 ]
