// The program's identity and the three screens drawn from it: the header
// banner (rows 1 to 3), the about box (a pop-up that waits for Enter) and
// the abort screen (a fatal message in a box, then exit code 7).
#pragma once

#include <cstdint>

#include "pc/shortstr.h"

// --- Identity, writable by the program before its first banner ---
extern ShortString<20> PROGNAME;       // "TAMBRIL", the library's own name
extern ShortString<6> PROGVER;         // "2.00"
extern ShortString<13> PROGDATE;       // "07 Mar 1989"
extern ShortString<50> MAKERLINES[3];  // maker's name line, two address lines
extern ShortString<50> EXTRALINE;      // optional further about-box line; empty

// --- Runs without a screen ---
// Set by a program that runs from a script (a batch): ABORTRUN then draws
// nothing and waits for no key; it keeps its message in ABORTMSG for the
// program to report and stops with exit code 7 at once.
extern bool BATCHRUN;
extern String255 ABORTMSG;  // the message of the last ABORTRUN of a batch run

// The prompt of the about box and the abort screen (38 characters).
String255 ENTERPROMPT();
// The about box's contact row (47 characters, just above the address).
String255 CONTACTLINE();

// Clears the screen and draws the banner centred on rows 1 to 3. On return
// the whole-screen window is open, the cursor is at (1, 4) and the
// attribute is BODYCOLOR.
void SHOWHEADER();
// Shows the about box over the screen, waits for Enter, and gives back the
// screen, window, cursor and attribute exactly as they were.
void SHOWABOUT();
// Shows MSG in a box titled Abort with the program row and the prompt below,
// waits for Enter, clears the screen white on black and stops with exit
// code 7. A message longer than the box can hold (68 characters) keeps its
// first 68. Never returns. In a batch run (BATCHRUN), see above.
[[noreturn]] void ABORTRUN(String255 MSG);
