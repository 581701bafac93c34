// The upgrade driver: identity and banners, the menu-name prompt, and the
// upgrade steps from the rename to "* Completed: ".
#pragma once

#include "shortstr.h"

extern ShortString<79> MENUNAME;  // the typed name; from the lookup on, NAME in upper case without extension
extern bool MENUFOUND;            // whether NAME.EXE can be opened

// Runs the whole upgrade once and stops: exit code 0 when completed, 7
// after the abort screen, the error number after a fatal file error.
[[noreturn]] void RUNUPGRADE();
