// The file work of the upgrade: copy the new menu program, find the 5.0
// record in the old menu and the 5.2 record in the new one, carry the
// configuration across and write the 5.2 record back in place.
//
// Every failure stops the program, through ABORTRUN (exit code 7) or as a
// fatal file error; none is returned.
#pragma once

#include <cstdint>

#include "dos/dosfile.h"
#include "menuconfig.h"
#include "pc/shortstr.h"

extern dos::DosFile MENUFILE;  // open only inside one operation at a time
extern int32_t SCANPOS;       // scan position; after a scan, the record found
extern CONFIG50 OLDCONFIG;    // filled by OBTAINCONFIG
extern CONFIG52 NEWCONFIG;    // read, filled and written back by MODIFYCONFIG
// Set by COPYEXE when a block was written short (the disk is full): the
// copy was given up and removed, the destination does not exist.
extern bool COPYSHORT;

// Copies SOURCE to DESTINATION with the source's date and time and the
// permissions of MODEOF (the old menu). The copy is built as a new file of
// its own beside DESTINATION (NAMESTEM(DESTINATION) followed by ".$" and two
// characters, the first such name free), flushed to disk and renamed into
// place only when whole, so DESTINATION never holds a partial copy; a failure
// erases that copy and nothing else. An existing DESTINATION is never replaced.
// Permissions that cannot be read or given are a fatal file error.
void COPYEXE(String255 SOURCE, String255 DESTINATION, String255 MODEOF);
// Finds the 5.0 record in the file and reads it into OLDCONFIG.
void OBTAINCONFIG(String255 NAME);
// Finds the 5.2 record in the file and changes nothing (the check of the
// new menu program before a batch).
void CHECKCONFIG52(String255 NAME);
// Finds the 5.2 record in the file, fills it from OLDCONFIG and writes it
// back at the position where it was found.
void MODIFYCONFIG(String255 NAME);

// A name without its extension: everything from the first "." of its last
// part (what follows the last "/" or "\") on is dropped, so the dots of its
// directories stay. The prompt's NAME, and the stem that COPYEXE builds its
// copy's name from.
String255 NAMESTEM(String255 NAME);
