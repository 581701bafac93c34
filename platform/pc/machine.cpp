#include "machine.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend.h"
#include "console.h"
#include "dosfile.h"
#include "host_process.h"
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
int program_runs = 0;  // run_program calls under way
}  // namespace

void machine_start(Backend* b, uint8_t mode) {
    // A write past a file-size limit must fail as a full disk, not kill us.
    host::prepare_process();
    video_reset(mode);
    console_reset();
    keyboard_reset();
    set_io_checks(true);
    io_result();
    current = b;
}

Backend* backend() { return current; }
void set_backend(Backend* b) { current = b; }

void power_on() {
    // The executable the program started from, before anything can move it.
    identify_program();
    host::prepare_process();
    uint8_t mode = 3;
    Backend* b = open_terminal_backend(mode);
    if (!b) std::exit(1);
    machine_start(b, mode);
    remove_stale_program_copies();
}

void power_on_headless(int video_mode) {
    Backend* headless = make_headless_backend();
    headless_clear();
    machine_start(headless, static_cast<uint8_t>(video_mode));
}

[[noreturn]] static void stop(int exit_code, const std::string* report) {
    discard_shadow_copies();
    // A halt ends the innermost run_program; a fatal error ends the machine.
    if (!report && program_runs > 0) throw ProgramHalted(exit_code);
    if (current) {
        current->present();
        current->shutdown();
        if (report) current->report(*report);
        if (is_headless(current)) throw ProgramHalted(exit_code, report != nullptr);
    } else if (report) {
        std::fprintf(stderr, "%s\n", report->c_str());
    }
    std::fflush(stdout);
    std::exit(exit_code);
}

void halt(int exit_code) { stop(exit_code, nullptr); }

int run_program(void (*entry)()) {
    ++program_runs;
    int exit_code = 0;
    try {
        entry();
    } catch (const ProgramHalted& h) {
        if (h.fatal) {
            --program_runs;
            throw;
        }
        exit_code = h.exit_code;
    }
    --program_runs;
    // The next program starts with checking on and no result pending.
    set_io_checks(true);
    io_result();
    return exit_code;
}

void run_error(int code, std::string_view location) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", code);
    std::string line = std::string("Runtime error ") + number + " at " + std::string(location) + ".";
    stop(code, &line);
}

}  // namespace pc
