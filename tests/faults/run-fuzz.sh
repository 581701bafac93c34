#!/bin/sh
# Builds the libFuzzer targets with clang in BUILD_DIR and runs each for a
# bounded time on a copy of its committed seed corpus.
#   run-fuzz.sh SOURCE_DIR BUILD_DIR [SECONDS]
# Exit 0 when no target found a failing input; a failing input is kept in
# BUILD_DIR/fuzz-artifacts and its path printed.
set -eu
src=$(cd "$1" && pwd)
build=$2
seconds=${3:-60}
cxx=${FUZZ_CXX:-$(command -v clang++-14 || command -v clang++ || true)}
cc=${FUZZ_CC:-$(command -v clang-14 || command -v clang || true)}
if [ -z "$cxx" ] || [ -z "$cc" ]; then
    echo "fuzz: no clang found, fuzz targets skipped"
    exit 77
fi
cmake -S "$src" -B "$build" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DMENUTOOLS_FUZZ=ON -DMENUTOOLS_TESTS=OFF -DMENUTOOLS_WERROR="${MENUTOOLS_WERROR:-OFF}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets="loadtext viewerscan menuscan transfer keydecode"

cmake --build "$build" -j "$(nproc)" --target $(for t in $targets; do printf 'fuzz_%s ' "$t"; done) >/dev/null
build=$(cd "$build" && pwd)
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
failed=0
for t in $targets; do
    work="$build/fuzz-corpus/$t"
    mkdir -p "$work"
    cp "$src/fuzz/corpus/$t/"* "$work/"
    log="$build/fuzz-$t.log"
    # Paths are absolute: the targets change their working directory.
    if "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len=40000 -timeout=20 \
        -artifact_prefix="$artifacts/$t-" "$work" >"$log" 2>&1; then
        echo "fuzz_$t: $(grep -E '^Done' "$log" | tail -1)"
    else
        failed=1
        echo "fuzz_$t: FAILED"
        grep -E 'check failed|ERROR|SUMMARY|Test unit written' "$log" | head -10
    fi
done
exit $failed
