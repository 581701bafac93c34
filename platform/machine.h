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

struct ProgramHalted : std::exception {
    int exit_code;
    explicit ProgramHalted(int code) : exit_code(code) {}
    const char* what() const noexcept override { return "program halted"; }
};

}  // namespace pc
