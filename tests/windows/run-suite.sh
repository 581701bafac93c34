#!/usr/bin/env bash
# Builds the Windows configuration (cmake/mingw-w64.cmake) and runs its
# tests under Wine: the build's Wine prefix is made once, its wineserver
# started persistent and warmed up before CTest and stopped after, so that
# no test waits for Wine's start-up and CTest cannot hang on a server left
# behind.
#
#   tests/windows/run-suite.sh BUILD_DIR [CTEST_ARGS...]
#
# With MENUTOOLS_HOST_BUILD naming a Linux build directory, its build tools
# are used and its carvolt is compared with the Windows one; without it the
# tools are built for the host inside BUILD_DIR. JOBS caps the parallel
# jobs (the machine's processors by default).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:?usage: run-suite.sh BUILD_DIR [CTEST_ARGS...]}
shift
# Wine takes only an absolute prefix, and the prefix lives in the build.
mkdir -p "$build"
build=$(cd "$build" && pwd)
[ -n "${MENUTOOLS_HOST_BUILD:-}" ] && MENUTOOLS_HOST_BUILD=$(cd "$MENUTOOLS_HOST_BUILD" && pwd)
"$top/scripts/ensure-packages.sh" g++-mingw-w64-x86-64-posix wine wine64 tmux groff-base zip unzip wixl msitools
host_args=()
[ -n "${MENUTOOLS_HOST_BUILD:-}" ] && host_args=(-DMENUTOOLS_HOST_TOOLS_DIR="$MENUTOOLS_HOST_BUILD")
cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMENUTOOLS_WERROR=ON "${host_args[@]}" >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}"

# Wine maps Windows names to Unix ones through the Unix locale's encoding:
# the suite's code page 437 names need UTF-8 on the disk, whatever locale
# (or none) the caller has.
export LC_ALL=C.UTF-8
unset LANGUAGE
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop_server() { wineserver -k 2>/dev/null || true; }
trap stop_server EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  timeout 180 wineboot --init >/dev/null 2>&1 || true
fi
# One server for this prefix, ours: a server left running by an earlier
# wine call is stopped first.
stop_server
timeout 60 wineserver -p
# The first program in a prefix pays for loading Wine's own DLLs.
timeout 60 wine "$build/tests/windows/winlaunch.exe" >/dev/null 2>&1 || true

cd "$build"
ctest --output-on-failure -j"${JOBS:-$(nproc)}" "$@"
