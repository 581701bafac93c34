// The viewer's main program and page browser: start-up, the key loop that
// shows the document a page of 23 lines at a time between the title bar and
// the status line, the F1 prompt, and leaving.
#pragma once

#include <cstdint>

#include "pc/shortstr.h"

using NAMESTR = ShortString<8>;
using PATHSTR = ShortString<79>;

extern int SEX;                  // document line shown on row 2
extern int KEX;                  // line counter, shared with the text load
extern bool UPDATED;             // a text was loaded during this run
extern bool SCRIPTED;            // run from the command line without the screen
                                 // (export, import): messages go to standard
                                 // error and nothing waits for a key
extern ShortString<79> STATLINE; // status text of the next full redraw
extern ShortString<79> STATDUMP; // the F1 prompt
extern NAMESTR TMPNAME;          // base name of the executable
extern PATHSTR TMPPATH;          // TMPNAME + ".TXT"

inline constexpr ShortString<79> STATPGDN =
    " Top Of File:       End,       PgDn,          DnArrow,     F1:Switch, Esc:Exit ";
inline constexpr ShortString<79> STATDFLT =
    " Mid Of File: Home, End, PgUp, PgDn, UpArrow, DnArrow,     F1:Switch, Esc:Exit ";
inline constexpr ShortString<79> STATPGUP =
    " End Of File: Home,      PgUp,       UpArrow,              F1:Switch, Esc:Exit ";
static_assert(STATPGDN.length() == 79 && STATDFLT.length() == 79 && STATPGUP.length() == 79);

// Start-up and the key loop; returns only by stopping the program
// (pc::halt), with exit code 0 after Esc or Ctrl-C.
void LUMEDAMAIN();
