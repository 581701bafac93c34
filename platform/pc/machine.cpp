// The machine: its power-on state and the stops of its programs.
#include "machine.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend.h"
#include "console.h"
#include "host/host_files.h"
#include "host/host_process.h"
#include "keyboard.h"
#include "video.h"

namespace pc {

namespace {

int program_runs = 0;  // run_until_halt calls under way

// The break ends the program, as DOS's default break handler does.
void on_break() { halt(BREAK_EXIT_CODE); }

[[noreturn]] void stop(int exit_code, const std::string* report) {
    run_stop_cleanups();
    // A halt ends the innermost run_until_halt; a fatal error ends the machine.
    if (!report && program_runs > 0) throw ProgramHalted(exit_code);
    if (Backend* display = backend()) {
        display->present();
        display->shutdown();
        if (report) display->report(*report);
        if (display->watched_by_test()) throw ProgramHalted(exit_code, report != nullptr);
    } else if (report) {
        // The report is the last word: a standard error that fails has no one to tell.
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
    set_backend(display);
}

void halt(int exit_code) { stop(exit_code, nullptr); }

void stop_after_fatal_error(int exit_code, std::string_view report) {
    std::string line(report);
    stop(exit_code, &line);
}

int run_until_halt(void (*entry)()) {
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
    return exit_code;
}

namespace {
constexpr int kMaxCleanups = 8;
StopCleanup cleanups[kMaxCleanups];
volatile sig_atomic_t cleanup_count = 0;  // filled slots; a slot is filled before it counts
}  // namespace

void at_stop(StopCleanup cleanup) {
    for (int i = 0; i < cleanup_count; ++i)
        if (cleanups[i] == cleanup) return;
    if (cleanup_count == kMaxCleanups) return;
    cleanups[cleanup_count] = cleanup;
    cleanup_count = cleanup_count + 1;
}

void run_stop_cleanups() {
    for (int i = 0; i < cleanup_count; ++i) cleanups[i]();
}

}  // namespace pc
