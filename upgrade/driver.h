// The upgrade driver: identity and banners, the menu-name prompt, and the
// upgrade steps from the rename to "* Completed: ".
#pragma once

#include "pc/shortstr.h"

extern ShortString<79> MENUNAME;  // the typed name; from the lookup on, NAME in upper case without extension
extern bool MENUFOUND;            // whether NAME.EXE can be opened

// NAME from the typed name: upper case, its last part cut at its first ".".
void SHAPEMENUNAME();
// Whether NAME.EXE is the new menu program ZK.EXE itself, under any name or
// link: an upgrade of it would rename ZK.EXE away before its copy.
bool ISNEWMENU();
// The upgrade of the menu NAME in MENUNAME, from the rename to
// "* Completed: ". Every failure stops the program (ABORTRUN or a fatal
// file error); it returns when the menu is upgraded.
void UPGRADEMENU();
// Writes one progress line (see PROGRESS in driver.cpp).
void PROGRESS(String255 TEXT);

// Runs the whole upgrade once and stops: exit code 0 when completed, 7
// after the abort screen, the error number after a fatal file error.
[[noreturn]] void RUNUPGRADE();
