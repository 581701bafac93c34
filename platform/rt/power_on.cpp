// The one place that chooses the display of a build and powers the PC on
// with it: the machine itself knows no display and no DOS.
#include "power_on.h"

#include <cstdlib>

#include "dos/program_file.h"
#include "dos/shadow_copy.h"
#include "headless/headless.h"
#include "host/host_process.h"
#include "pc/backend.h"
#include "pc/machine.h"
#include "runtime.h"
#ifdef _WIN32
#include "wincon/wincon_backend.h"
#else
#include "terminal/terminal.h"
#endif

namespace rt {

namespace {

#ifdef _WIN32
pc::Backend* open_build_display(uint8_t& video_mode) { return wincon::open_console_backend(video_mode); }
#else
pc::Backend* open_build_display(uint8_t& video_mode) { return term::open_terminal_backend(video_mode); }
#endif

}  // namespace

void power_on() { power_on_with(open_build_display); }

void power_on_headless(int video_mode) {
    pc::machine_start(headless::headless_display(), static_cast<uint8_t>(video_mode));
    start_io_checks();
}

void power_on_with(pc::Backend* (*open)(uint8_t& video_mode)) {
    host::hold_standard_handles();
    dos::identify_program();
    uint8_t mode = 3;
    pc::Backend* display = open(mode);
    if (!display) std::exit(1);
    pc::machine_start(display, mode);
    start_io_checks();
    // Long before any update of this run writes its own copy.
    display->after_first_frame(dos::remove_stale_program_copies);
}

}  // namespace rt
