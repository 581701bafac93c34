#!/usr/bin/env bash
# Program texts in code page 437 are settled when the program is compiled:
# cp437() of a character the code page lacks, or of UTF-8 cut short, does
# not compile, wherever the call stands (a plain variable too, not only a
# constexpr one); texts the code page holds compile.
#
#   cp437-literals-test.sh CXX SOURCE_DIR
set -euo pipefail
cxx=$1 src=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# NAME | compiles? | the text given to cp437()
cases=(
    "line-drawing text|yes|u8\"»»══» Press «*»\""
    "a character outside the code page|no|u8\"price: 5 €\""
    "UTF-8 cut short|no|u8\"ab\\xE2\\x95\""
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name expect text <<<"$entry"
    cat >"$scratch/t.cpp" <<SRC
#include "pc/cp437.h"
int main() {
    String255 s = cp437($text);
    return s.len;
}
SRC
    if "$cxx" -std=c++20 -fsyntax-only -I "$src/platform" "$scratch/t.cpp" >"$scratch/log" 2>&1; then
        got=yes
    else
        got=no
    fi
    if [ "$got" != "$expect" ]; then
        echo "FAIL $name: compiles=$got, expected $expect"
        head -5 "$scratch/log"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] && echo "all ${#cases[@]} cases as expected"
exit "$failures"
