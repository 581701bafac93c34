#!/usr/bin/env bash
# Builds the Windows release: both programs cross-built with MinGW-w64, the
# zip and the per-user installer (.msi) beside it, in build-win (or the
# build directory given). Installs the Debian packages it needs first, as
# run.sh does. JOBS caps the parallel jobs (the machine's processors by
# default).
#
#   ./build-windows.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
build=${1:-$top/build-win}
# The host's compiler for the build tools that run during the build, the
# cross compiler, groff for the manuals, zip for the zip's stable bytes,
# wixl and msitools for the installer.
"$top/scripts/ensure-packages.sh" build-essential cmake g++-mingw-w64-x86-64-posix groff-base zip wixl msitools
cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DMENUTOOLS_TESTS=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}"
cmake --build "$build" --target package
ls "$build"/*.zip "$build"/*.msi
