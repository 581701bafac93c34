#!/usr/bin/env python3
"""touched_data.py PROGRAM LACKEY_LOG: the data objects of PROGRAM (its
.data, .bss and the like, by the symbol table) that a run traced with
`valgrind --tool=lackey --trace-mem=yes` read or wrote, in the order first
touched, one symbol a line (start_order.sh adds them to the start order).
Objects of a page or more come after the others, so that the small ones
share as few pages as they can."""
import bisect
import subprocess
import sys

PAGE = 4096


def data_symbols(program):
    out = subprocess.run(["nm", "-n", "-S", program], capture_output=True, text=True, check=True).stdout
    syms = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3:  # a symbol without a size (__dso_handle): its first byte
            parts.insert(1, "1")
        if len(parts) == 4 and parts[2] in "dDbBV":
            syms.append((int(parts[0], 16), max(int(parts[1], 16), 1), parts[3]))
    return sorted(syms)


def main():
    program, log = sys.argv[1], sys.argv[2]
    syms = data_symbols(program)
    starts = [s[0] for s in syms]
    seen, small, large = set(), [], []
    with open(log) as f:
        for line in f:
            # Data accesses: " S addr,size", " L addr,size", " M addr,size".
            if len(line) < 4 or line[0] != " " or line[1] not in "SLM":
                continue
            addr = int(line[3:].split(",")[0], 16)
            i = bisect.bisect_right(starts, addr) - 1
            if i >= 0 and addr < syms[i][0] + syms[i][1] and syms[i][2] not in seen:
                seen.add(syms[i][2])
                (large if syms[i][1] >= PAGE else small).append(syms[i][2])
    print("\n".join(small + large))


main()
