// The Windows console display: shows the screen image in the program's
// console through the classic console API and turns console key events
// into PC keys.
//
// The PC screen gets a screen buffer of its own, 80 x 25, made the active
// one while the program runs; the user's buffer, its contents and the input
// mode are given back on every end (a normal end, a fatal error, Ctrl-Break,
// the console window closed, logoff or shutdown). Input is raw: no line
// editing, no echo, and Ctrl-C is the ordinary key 3.
#pragma once

#include <cstdint>

#include "pc/backend.h"

namespace wincon {

// Takes over the console. Sets `video_mode` to 7 when NO_COLOR is set to a
// non-empty value, else 3. Returns null, after saying why on standard
// error, when the program has no console.
pc::Backend* open_console_backend(uint8_t& video_mode);

// The console control handler's work (Windows calls it on a thread of its
// own). Ctrl-C is handled: true, it stays key 3's business. Ctrl-Break, the
// window closed, logoff and shutdown give the console back and run the
// stop's clean-ups, then leave the event to Windows (false), which ends the
// process.
bool console_control(unsigned long event);

}  // namespace wincon
