/*
 * Brings the emulated PC up on a terminal or a headless display and takes it down again. Both
 * power-on paths end in start(), which resets the machine before the new backend becomes current.
 * halt() and run_error() meet in stop(), which ends the process or, when headless, throws.
 */
#include "machine.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend.h"
#include "console.h"
#include "dosfile.h"
#include "runtime.h"
#include "terminal.h"
#include "video.h"

namespace pc {

void keyboard_reset();                     // keyboard.cpp
Backend* make_headless_backend();          // headless.cpp
bool is_headless(const Backend* b);        // headless.cpp
void headless_clear();                     // headless.cpp

namespace {
Backend* current = nullptr;

void start(Backend* b, uint8_t mode) {
    video_reset(mode);
    console_reset();
    keyboard_reset();
    set_io_checks(true);
    io_result();
    // Set last: during the resets backend() still gives the earlier display, or null if there was
    // none.
    current = b;
}
}  // namespace

Backend* backend() { return current; }
void set_backend(Backend* b) { current = b; }

void power_on() {
    // The executable the program started from, before anything can move it.
    identify_program();
    // A write past a file-size limit must fail as a full disk, not kill us.
    std::signal(SIGXFSZ, SIG_IGN);
    uint8_t mode = 3;
    Backend* b = open_terminal_backend(mode);
    if (!b) std::exit(1);
    start(b, mode);
    remove_stale_program_copies();
}

void power_on_headless(int video_mode) {
    std::signal(SIGXFSZ, SIG_IGN);
    Backend* headless = make_headless_backend();
    headless_clear();
    start(headless, static_cast<uint8_t>(video_mode));
}

[[noreturn]] static void stop(int exit_code, const std::string* report) {
    discard_shadow_copies();
    if (current) {
        // The final screen must go out before shutdown gives the display back; the report follows,
        // so it lands on the restored terminal.
        current->present();
        current->shutdown();
        if (report) current->report(*report);
        // Leaves before the exit below, with `current` still set.
        if (is_headless(current)) throw ProgramHalted(exit_code);
    } else if (report) {
        std::fprintf(stderr, "%s\n", report->c_str());
    }
    std::fflush(stdout);
    std::exit(exit_code);
}

void halt(int exit_code) { stop(exit_code, nullptr); }

void run_error(int code, std::string_view location) {
    char number[8];
    // Pads to three digits: code 5 prints as 005.
    std::snprintf(number, sizeof number, "%03d", code);
    std::string line = std::string("Runtime error ") + number + " at " + std::string(location) + ".";
    stop(code, &line);
}

}  // namespace pc
