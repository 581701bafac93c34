// The error loop of the Win32 host, in-process: a clean run of a program's
// file work counts the host's calls through its table, then the run is
// made again for every call of it, each time with that one call failing
// with each of the errors a disk gives (full, access denied, a sharing
// violation, an I/O error). The caller checks the files after each run.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "headless/headless.h"
#include "host/host_syscalls.h"
#include "pc/machine.h"

namespace faultloop {

struct HostError {
    const char* name;
    uint32_t code;
};
inline constexpr HostError kErrors[] = {
    {"disk full", ERROR_DISK_FULL},
    {"access denied", ERROR_ACCESS_DENIED},
    {"sharing violation", ERROR_SHARING_VIOLATION},
    {"I/O error", ERROR_IO_DEVICE},
};

// One run with one failing call.
struct Case {
    std::string call;
    int nth = 0;
    HostError error{};
    std::string describe() const { return call + " #" + std::to_string(nth) + ": " + error.name; }
};

// A run of the program's work: `run(armed)` sets the files up, calls
// armed.start() right before the program's own work and armed.stop() as
// soon as it has ended, before anything else touches the files.
struct Armed {
    std::function<void()> start, stop;
};
using Run = std::function<void(const Armed& armed)>;

// The calls a clean run makes through the host's table, with every error
// each.
inline std::vector<Case> cases_of(const Run& run) {
    std::vector<Case> cases;
    run(Armed{host::syscalls::count_calls, [&] {
                  for (std::string_view name : host::syscalls::names())
                      for (int n = 1; n <= host::syscalls::calls(name); ++n)
                          for (const HostError& e : kErrors) cases.push_back({std::string(name), n, e});
                  host::syscalls::restore();
              }});
    return cases;
}

// Runs `run` with the case's call failing; returns whether the failure was
// made (a run that takes another path may never reach that call).
inline bool run_failing(const Case& c, const Run& run) {
    bool made = false;
    run(Armed{[&] { host::syscalls::fail_call(c.call, c.nth, c.error.code); },
              [&] {
                  made = host::syscalls::failure_made();
                  host::syscalls::restore();
              }});
    return made;
}

// Runs the program's work `program` on the headless PC with `armed` around
// it, and notes in `outcome` how it ended: kind Exit or Fatal with the exit
// code, or WaitsForKey when it waited for more keys than it was given.
template <class Outcome, class Program>
void run_armed(const Armed& armed, Outcome& outcome, Program program) {
    armed.start();
    try {
        program();
    } catch (const pc::ProgramHalted& h) {
        outcome.kind = h.fatal ? Outcome::Fatal : Outcome::Exit;
        outcome.code = h.exit_code;
    } catch (const headless::HeadlessOutOfKeys&) {
        outcome.kind = Outcome::WaitsForKey;
    }
    armed.stop();
}

// A run with nothing counted and nothing failing.
inline const Armed kClean{[] {}, [] {}};

}  // namespace faultloop
