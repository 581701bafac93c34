// Power on and off: which display shows the PC, and how a program stops.
#pragma once

#include <cstdint>
#include <exception>
#include <string_view>

namespace pc {

class Backend;

// Puts the machine in its power-on state with `display` showing it in
// video mode `mode`: what each power-on does once its display is open.
// Which display that is, and what the program's runtime sets up around
// it, is the power-on's choice (rt/power_on.h).
void machine_start(Backend* display, uint8_t mode);

// Stops the program with an exit code, giving the terminal back first.
// On the headless machine it throws ProgramHalted instead, so tests can
// observe the stop.
[[noreturn]] void halt(int exit_code);

// The exit code of a program ended by the break (Ctrl-C in line input).
inline constexpr int BREAK_EXIT_CODE = 255;

// Ends the machine after a fatal error: the display is given back, then
// `report` is shown to the user and the process exits with `exit_code`.
[[noreturn]] void stop_after_fatal_error(int exit_code, std::string_view report);

// Runs ENTRY until it returns or halts: a halt inside it ends ENTRY only,
// and its exit code is returned (0 when ENTRY returns). A fatal error still
// ends the whole machine.
int run_until_halt(void (*entry)());

// Clean-up that every stop of the program runs: a halt, a fatal error, and
// a signal or a lost terminal that ends the process. Whoever holds
// something that a stop must undo registers it once. A clean-up runs from
// signal handlers too, so it must be async-signal-safe. Up to 8.
using StopCleanup = void (*)();
void at_stop(StopCleanup cleanup);
// Runs the registered clean-ups, in the order they were registered.
// Async-signal-safe.
void run_stop_cleanups();

struct ProgramHalted : std::exception {
    int exit_code;
    bool fatal;  // the stop of a fatal error ("Runtime error"), not a halt
    explicit ProgramHalted(int code, bool after_fatal = false) : exit_code(code), fatal(after_fatal) {}
    const char* what() const noexcept override { return "program halted"; }
};

}  // namespace pc
