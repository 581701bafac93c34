// The controlling terminal taken and given back: raw modes, the signal
// handlers that give it back on a fatal signal, a stop or a hang-up, and
// the wake pipe that tells the key wait about a resize or a resume.
//
// The handlers give the terminal back with nothing but write() and
// tcsetattr() on data prepared in advance (the enter and restore texts).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "expected.h"

namespace term::tty {

// Opens /dev/tty and reads its modes: its descriptor, or why there is no
// terminal to talk to.
Expected<int> open_terminal();
// Takes the terminal opened as `fd`: the wake pipe and raw modes. The
// pipe's read end, or why it cannot.
Expected<int> take(int fd);
// What the handlers write when the program resumes after a stop (`enter`)
// and to give the terminal back (`restore`, rebuilt after a resize while a
// handler may be reading the one before).
void set_enter_text(std::string_view enter);
void set_restore_text(std::string_view restore);
// `take` holds every signal but a crash's and the job-control stops. From
// `activate` the terminal is ours and a crash gives it back; `arm`, once the
// first screen is out, puts the other handlers in place and lets the held
// signals in (an ending one then gives the terminal back as it would have
// at any later time).
void activate();
void arm();

int fd();
// Whether the terminal is ours now (raw, alternate screen): not while the
// program is stopped, nor after it was given back.
bool active();
// What the handlers noted since it was last taken: a resize, a resume.
bool resize_pending();
bool resume_pending();
bool take_resize();
bool take_resume();
// Empties the wake pipe.
void drain_wake(int wake_read);

// Gives the terminal back in normal context: `last` (what is still to go
// out) first, then the restore text while the terminal is ours, then its
// modes as they were; the handlers are removed. No handler runs half-way
// through.
void give_back(std::string_view last);
// The terminal is gone (hung up, or no longer readable): gives it back as
// far as it can, runs the stop clean-ups, and ends as a hang-up does.
[[noreturn]] void hang_up();

// Writes all of the bytes; a stuck or vanished terminal loses them instead
// of holding the program.
void write_all(int fd, const char* p, size_t n);
// Whether a line feed alone returns the carriage on the terminal as it was
// before it was taken.
bool line_feed_returns();

}  // namespace term::tty
