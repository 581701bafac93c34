// Power-on: which display shows the PC in this build, and what the
// program's runtime sets up around the machine's own power-on.
#pragma once

#include <cstdint>

namespace pc {
class Backend;
}

namespace rt {

// Starts the PC on the display of the build: the controlling terminal
// (/dev/tty) on Linux, the console on Windows. With none it says so on
// standard error and exits with code 1.
void power_on();

// Starts the PC without a screen, for tests: keys come from
// headless_push_keys() (headless/headless.h), the screen is read from
// video_state().
void power_on_headless(int video_mode = 3);

// Powers the PC on with the display that `open` opens in the video mode it
// sets (null: there is none to open, and the process exits with code 1).
// The program's executable is identified first, before anything can move
// it; the copies left by killed runs of it are removed once the display
// has shown its first screen.
void power_on_with(pc::Backend* (*open)(uint8_t& video_mode));

}  // namespace rt
