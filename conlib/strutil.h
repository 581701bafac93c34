// String and file utilities: a file probe, seven text functions and the
// form a message shows a name in.
//
// Every text function takes its text by value and returns a new string of at
// most 255 characters; whenever a text would grow past 255 characters only
// its first 255 survive. A space is 0x20 and nothing else.
#pragma once

#include <cstdint>

#include "pc/shortstr.h"

// True when a file of that name can be opened for reading and writing. An
// empty name is false without touching the file system. The file is opened
// and closed again at once; nothing is read or written.
bool FILEEXISTS(String255 NAME);

// Letters a to z in upper case; every other byte unchanged.
String255 UPPERSTR(String255 S);
// Without leading, respectively trailing, spaces.
String255 LTRIM(String255 S);
String255 RTRIM(String255 S);
// The pattern repeated and cut to COUNT characters (at most 255; empty for
// COUNT <= 0 or an empty pattern).
String255 REPLICATE(String255 PATTERN, int16_t COUNT);
// Right-justified in WIDTH: spaces before a shorter text, a longer one keeps
// its last WIDTH characters.
String255 RJUST(String255 S, int16_t WIDTH);
// Left-justified in WIDTH: spaces after a shorter text, a longer one keeps
// its first WIDTH characters.
String255 LJUST(String255 S, int16_t WIDTH);
// Trimmed at both ends and centred in WIDTH; an odd surplus goes to the
// right, a longer text shows its middle.
String255 CENTERSTR(String255 S, int16_t WIDTH);

// A name (a menu, a file) as a message shows it: as it is, or, when it holds
// a control byte, in the shell's quoted form (pc::quote_dos_name), so that
// a line naming it stays one line. Cut to 255 characters as every text.
String255 SHOWNAME(String255 NAME);
