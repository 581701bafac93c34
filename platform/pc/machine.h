// Power on and off: which backend shows the PC, and how a program stops.
#pragma once

#include <exception>

namespace pc {

// Starts the PC on the controlling terminal (/dev/tty). With no terminal it
// says so on standard error and exits with code 1.
void power_on();

// Starts the PC without a terminal, for tests: keys come from
// headless_push_keys() (headless.h), the screen is read from video_state().
void power_on_headless(int video_mode = 3);

// Stops the program with an exit code, giving the terminal back first.
// On the headless machine it throws ProgramHalted instead, so tests can
// observe the stop.
[[noreturn]] void halt(int exit_code);

// Runs ENTRY as one program on the machine that is on, as DOS runs a
// program from a batch: a halt inside it ends that program only, and its
// exit code is returned (0 when ENTRY returns). A fatal error still ends
// the whole machine. What the program left open stays open: the caller
// closes its files.
int run_program(void (*entry)());

struct ProgramHalted : std::exception {
    int exit_code;
    bool fatal;  // the stop of a fatal error ("Runtime error"), not a halt
    explicit ProgramHalted(int code, bool after_fatal = false) : exit_code(code), fatal(after_fatal) {}
    const char* what() const noexcept override { return "program halted"; }
};

}  // namespace pc
