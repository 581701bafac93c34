#!/usr/bin/env bash
# Builds lumeda and runs it on its built-in document, in the current directory.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/ensure-packages.sh" build-essential cmake lld ncurses-base
cmake -S "$top" -B "$top/build-run" -DCMAKE_BUILD_TYPE=Release -DMENUTOOLS_TESTS=OFF >/dev/null
cmake --build "$top/build-run" --target lumeda -j"$(nproc)" >/dev/null
exec "$top/build-run/viewer/lumeda"
