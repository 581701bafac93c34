#!/usr/bin/env python3
"""Splits many traced starts of lumeda (or of the floor) into phases.

    perf record -e raw_syscalls:sys_enter,raw_syscalls:sys_exit,\\
        sched:sched_process_exec,sched:sched_process_exit,exceptions:page_fault_user \\
        -o trace.data ./start_loop.sh 300 ./lumeda   # under pager_bench --exec
    perf script -i trace.data | startup_phases.py lumeda   (or floor)

Each start is one process: from its execve() to its process exit. The
phases are cut at the system calls that begin them (the program's start-up
makes the same calls in the same order every time), so each phase's time is
exact for each start; the report gives the median over all starts of each
phase's time and page faults, and each phase's share of the time from
execve() to the end of the first write.

Tracing adds its own time to each system call and page fault; the column
"est." takes it off (--call-cost, --fault-cost: microseconds per traced call
and fault, by default as measured on the benchmark machine by timing a loop
of getuid() calls and of first writes to fresh pages with and without these
tracepoints: 2.3 and 2.0).
"""
import argparse
import re
import statistics
import sys

EXECVE, EXIT_GROUP = 59, 231
READ, WRITE, CLOSE, MPROTECT, RT_SIGACTION, RT_SIGPROCMASK, IOCTL, READLINK, OPENAT, PIPE2 = 0, 1, 3, 10, 13, 14, 16, 89, 257, 293
SIGINT, SIGXFSZ = 2, 25
TIOCGWINSZ = 0x5413


def enter(nr, arg0=None, arg1=None):
    return lambda e: (e["kind"] == "enter" and e["nr"] == nr and (arg0 is None or e["args"][0] == arg0)
                      and (arg1 is None or e["args"][1] == arg1))


def leave(nr):
    return lambda e: e["kind"] == "exit" and e["nr"] == nr


exec_done = lambda e: e["kind"] == "exec"  # noqa: E731

# (phase, the event that ends it); phases follow each other, each begins
# where the one before ended; the first begins at execve().
LUMEDA = [
    ("exec (kernel loads the program)", exec_done),
    ("C library start (static glibc: TLS, IRELATIVE, tunables, own path, malloc, RELRO)", leave(MPROTECT)),
    ("C++ run-time init (constructors of globals) to main", enter(READLINK)),
    ("own executable identified (path, open, its directory), /dev/tty opened", enter(IOCTL)),
    ("tcgetattr; terminfo: search, reading the entry", leave(CLOSE)),
    ("terminfo: capabilities copied", enter(PIPE2)),
    ("wake pipe, raw mode", leave(IOCTL)),
    ("the locale's codeset, glyph tables, output optimiser (TermOutput)", enter(IOCTL, arg1=TIOCGWINSZ)),
    ("size, restore text", enter(RT_SIGPROCMASK)),
    ("signal handlers (12 signals, one call each)", enter(RT_SIGACTION, SIGXFSZ)),
    ("the program's start (screen image drawn)", enter(READ)),
    ("rendering the frame (optimiser diff)", enter(WRITE)),
    ("the first write (into the pty)", leave(WRITE)),
]
FLOOR = [
    ("exec (kernel loads the program)", exec_done),
    ("C library start (static glibc: TLS, IRELATIVE, tunables, own path, malloc, RELRO)", leave(MPROTECT)),
    ("main: tcgetattr, raw mode", enter(WRITE)),
    ("the first write (into the pty)", leave(WRITE)),
]
EXIT = ("exit (kernel: exit_group to process exit)", enter(EXIT_GROUP), lambda e: e["kind"] == "gone")

LINE = re.compile(r"^\s*(\S+)\s+(\d+)\s+\[\d+\]\s+([\d.]+):\s+(\S+):\s*(.*)$")


def events(lines):
    for line in lines:
        m = LINE.match(line)
        if not m:
            continue
        comm, pid, t, name, rest = m.group(1), int(m.group(2)), float(m.group(3)), m.group(4), m.group(5)
        e = {"pid": pid, "t": t * 1e6, "comm": comm}
        if name == "raw_syscalls:sys_enter":
            nm = re.match(r"NR (\d+) \(([^)]*)\)", rest)
            e.update(kind="enter", nr=int(nm.group(1)), args=[int(a, 16) for a in nm.group(2).split(",")])
        elif name == "raw_syscalls:sys_exit":
            nm = re.match(r"NR (-?\d+) = (-?\d+)", rest)
            e.update(kind="exit", nr=int(nm.group(1)))
        elif name == "sched:sched_process_exec":
            e.update(kind="exec", filename=re.search(r"filename=(\S+)", rest).group(1))
        elif name == "sched:sched_process_exit":
            e.update(kind="gone")
        elif name == "exceptions:page_fault_user":
            e.update(kind="fault")
        else:
            continue
        yield e


def split(run, phases):
    """[(time us, faults, calls)] per phase, or None when the run does not match."""
    start = None
    for i, e in enumerate(run):
        if e["kind"] == "exec":
            break
        if e["kind"] == "enter" and e["nr"] == EXECVE:
            start = i
    if start is None:
        return None
    out, t0, faults, calls, k = [], run[start]["t"], 0, 1, 0  # the execve() itself
    for e in run[start + 1:]:
        if k == len(phases):
            break
        if phases[k][1](e):
            out.append((e["t"] - t0, faults, calls))
            t0, faults, calls, k = e["t"], 0, 0, k + 1
        if e["kind"] == "fault":
            faults += 1
        elif e["kind"] == "enter":
            calls += 1
    if k < len(phases):
        return None
    # The exit, measured on its own.
    tail = run[start:]
    begin = next((e for e in tail if EXIT[1](e)), None)
    end = next((e for e in tail if EXIT[2](e)), None)
    out.append((end["t"] - begin["t"] if begin and end else 0.0, 0, 1))
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("program", choices=["lumeda", "floor"])
    ap.add_argument("--call-cost", type=float, default=2.3)
    ap.add_argument("--fault-cost", type=float, default=2.0)
    opt = ap.parse_args()
    phases = FLOOR if opt.program == "floor" else LUMEDA
    by_pid = {}
    for e in events(sys.stdin):
        by_pid.setdefault(e["pid"], []).append(e)
    results = []
    for pid, run in by_pid.items():
        if not any(e["kind"] == "exec" for e in run):
            continue
        r = split(run, phases)
        if r:
            results.append(r)
    if not results:
        sys.exit("no start matched the phases")
    names = [p[0] for p in phases] + [EXIT[0]]
    n = len(phases)

    def est(x):
        return max(0.0, x[0] - opt.call_cost * x[2] - opt.fault_cost * x[1])

    med = lambda f, i: statistics.median(f(r[i]) for r in results)  # noqa: E731
    total = statistics.median(sum(x[0] for x in r[:n]) for r in results)
    total_est = statistics.median(sum(est(x) for x in r[:n]) for r in results)
    faults = statistics.median(sum(x[1] for x in r[:n]) for r in results)
    calls = statistics.median(sum(x[2] for x in r[:n]) for r in results)
    print(f"{len(results)} starts; execve() to the end of the first write: median {total:.0f} us traced, "
          f"{total_est:.0f} us est. untraced; {faults:.0f} page faults, {calls:.0f} system calls")
    print(f"{'phase':<80} {'us':>6} {'est.':>6} {'share':>6} {'faults':>6} {'calls':>5}")
    for i, name in enumerate(names):
        e = med(est, i)
        share = f"{100 * e / total_est:5.1f}%" if i < n else "     -"
        print(f"{name:<80} {med(lambda x: x[0], i):6.0f} {e:6.0f} {share:>6} {med(lambda x: x[1], i):6.0f} "
              f"{med(lambda x: x[2], i):5.0f}")


if __name__ == "__main__":
    main()
