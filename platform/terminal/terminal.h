// The terminal backend: shows the screen image on the controlling terminal
// and turns its input into PC keys.
#pragma once

#include <cstdint>

#include "pc/backend.h"

namespace term {

// Takes over /dev/tty: alternate screen, raw keys, signal handlers that give
// the terminal back. Sets `video_mode` to 7 when the display is monochrome
// (NO_COLOR set, or a terminal without colours), else 3. Returns null, after
// saying why on standard error, when there is no terminal to talk to.
pc::Backend* open_terminal_backend(uint8_t& video_mode);

}  // namespace term
