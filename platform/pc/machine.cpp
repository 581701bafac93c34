// The machine: its power-on state and the stops of its programs.
#include "machine.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend.h"
#include "console.h"
#include "dosfile.h"
#include "host_files.h"
#include "host_process.h"
#include "keyboard.h"
#include "runtime.h"
#include "video.h"

namespace pc {

namespace {

int program_runs = 0;  // run_program calls under way

// The break ends the program, as DOS's default break handler does.
void on_break() { halt(BREAK_EXIT_CODE); }

[[noreturn]] void stop(int exit_code, const std::string* report) {
    run_stop_cleanups();
    // A halt ends the innermost run_program; a fatal error ends the machine.
    if (!report && program_runs > 0) throw ProgramHalted(exit_code);
    if (Backend* display = backend()) {
        display->present();
        display->shutdown();
        if (report) display->report(*report);
        if (display->watched_by_test()) throw ProgramHalted(exit_code, report != nullptr);
    } else if (report) {
        (void)host::write_text(host::standard_handle(2), *report + "\n");
    }
    std::fflush(stdout);
    std::exit(exit_code);
}

}  // namespace

void machine_start(Backend* display, uint8_t mode) {
    // A write past a file-size limit must fail as a full disk, not kill us.
    host::prepare_process();
    video_reset(mode);
    console_reset();
    set_break_handler(on_break);
    keyboard_reset();
    set_io_checks(true);
    io_result();
    set_backend(display);
}

void power_on_with(Backend* (*open)(uint8_t& video_mode)) {
    host::hold_standard_handles();
    identify_program();
    uint8_t mode = 3;
    Backend* display = open(mode);
    if (!display) std::exit(1);
    machine_start(display, mode);
    // Long before any update of this run writes its own copy.
    display->after_first_frame(remove_stale_program_copies);
}

void halt(int exit_code) { stop(exit_code, nullptr); }

void stop_after_fatal_error(int exit_code, std::string_view report) {
    std::string line(report);
    stop(exit_code, &line);
}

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

}  // namespace pc
