// Text dump and load: the document to and from NAME.TXT in the current
// directory (CR LF lines, the first the title bar), the previous text kept
// as NAME.BAK.
#pragma once

#include "dos/dosfile.h"
#include "pc/shortstr.h"

extern dos::DosFile TXTFILE;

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

// The import's reading of the system's text: as READTEXT, but a line ends
// at LF too, and when UTF8 is set and the text read is well-formed UTF-8,
// its characters are decoded into code page 437 (a byte-order mark at its
// start dropped), 79 characters to a line, '?' for one without a form
// there. Otherwise the bytes are taken as they are. Returns the number,
// counted from 1, of the first line that got a '?'; 0 for none.
int READSYSTEMTEXT(bool UTF8);
