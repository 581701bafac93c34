// The self-update: on leaving after a load, the document lines and line
// count are written into the record inside the viewer's own executable.
#pragma once

#include <cstdint>
#include <string>

#include "docrecord.h"
#include "dos/dosfile.h"

inline constexpr int32_t SCANSTART = 7440;  // scan start when CONFIGOFFSET is 0

extern dos::DosFile EXEFILE;
extern TABREC CONFIGREC;      // the candidate record read from the file
extern int32_t CURRENTPOS;    // offset under test
extern uint16_t NUMREAD, NUMWRITTEN;
extern uint8_t CURLEN[2];     // the two bytes read at CURRENTPOS

// Finds the record in the executable by its tag, scanning forward from
// CONFIGOFFSET + 1 (7440 + 1 when CONFIGOFFSET is 0), stores the document
// lines, MAXENT and the found offset minus 1 in it and closes the file.
// Returns only on success: a missing record ends the program with
// "File corrupted" and exit code 7, a short write with the write-error
// message and exit code 7; other file errors are fatal.
void UPDATECONFIG();
// The same on the executable named EXENAME (UPDATECONFIG passes the
// program's own path); the tests run it on fixture files.
void UPDATECONFIGAT(const std::string& EXENAME);
// The document of the executable EXENAME, found by the same scan (the file
// opened for reading only), into TXTEQU and MAXENT; a missing record ends
// the program as in the update.
void READDOCUMENTAT(const std::string& EXENAME);
