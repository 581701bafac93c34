#!/bin/sh
# Configures BUILD_DIR (default: build-asan beside this source tree) with
# AddressSanitizer and UndefinedBehaviorSanitizer, builds everything and
# runs the test suite there.
#   run-asan.sh [BUILD_DIR] [extra ctest arguments...]
# The strace fault loops and the fuzz run are left out unless
# ASAN_ALL=1: they are run in the ordinary build and in their own
# sanitizer build.
set -eu
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$src/build-asan}
[ $# -gt 0 ] && shift
cmake -S "$src" -B "$build" -DMENUTOOLS_SANITIZE=ON -DMENUTOOLS_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exclude=""
[ "${ASAN_ALL:-0}" = 1 ] || exclude="-E ^(faultloop_|fuzz_targets)"
cd "$build"
exec ctest --output-on-failure -j "$(nproc)" $exclude "$@"
