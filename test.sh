#!/usr/bin/env bash
# Builds everything and runs every test; exits non-zero on any failure.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/ensure-packages.sh" build-essential cmake pkg-config ncurses-bin lld \
  ncurses-base libgtest-dev libvterm-dev libbenchmark-dev strace util-linux \
  e2fsprogs clang-14 libclang-rt-14-dev tmux screen lintian
cmake -S "$top" -B "$top/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMENUTOOLS_WERROR=ON >/dev/null
cmake --build "$top/build-test" -j"$(nproc)"
# A Latin-1 locale for the terminal tests in other encodings.
"$top/scripts/ensure-packages.sh" locales
"$top/scripts/ensure-locale.sh" en_US ISO-8859-1
cd "$top/build-test"
ctest --output-on-failure -j"$(nproc)" "$@"
