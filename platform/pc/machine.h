// Power on and off: which display shows the PC, and how a program stops.
#pragma once

#include <cstdint>
#include <exception>
#include <string_view>

namespace pc {

class Backend;

// Starts the PC on the controlling terminal (/dev/tty). With no terminal it
// says so on standard error and exits with code 1. (terminal/)
void power_on();

// Starts the PC without a terminal, for tests: keys come from
// headless_push_keys() (headless.h), the screen is read from video_state().
// (headless/)
void power_on_headless(int video_mode = 3);

// Powers the PC on with the display that `open` opens in the video mode it
// sets (null: there is none to open, and the process exits with code 1).
// The program's executable is identified first, before anything can move
// it; the copies left by killed runs of it are removed once the display
// has shown its first screen.
void power_on_with(Backend* (*open)(uint8_t& video_mode));

// Puts the machine in its power-on state with `display` showing it in
// video mode `mode`: what each power-on does once its display is open.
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
