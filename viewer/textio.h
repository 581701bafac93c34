// Text dump and load: the document to and from NAME.TXT in the current
// directory (CR LF lines, the first the title bar), the previous text kept
// as NAME.BAK.
#pragma once

#include "dosfile.h"
#include "shortstr.h"

extern pc::DosFile TXTFILE;

// True when the file exists and can be opened for reading and writing.
bool FILEOF(String255 PATHNAME);
// Writes TXTEQU[0..MAXENT] to NAME.TXT, the old NAME.TXT becoming NAME.BAK.
void DUMPTEXT();
// Reads NAME.TXT into the document (at most 277 lines), completes the last
// page with empty lines and sets UPDATED.
void LOADTEXT();

// The load's parts that the command line's import shares. READTEXT reads
// lines from the open TXTFILE into TXTEQU[0..276] (each cut to 79
// characters) until the text ends or 277 are read, KEX the last line read;
// the text was longer when TXTFILE is not at its end afterwards. FILLPAGES
// completes the last page with empty lines, sets MAXENT and UPDATED.
void READTEXT();
void FILLPAGES();
