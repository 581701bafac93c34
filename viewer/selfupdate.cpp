#include "selfupdate.h"

#include <string>

#include "browser.h"
#include "dos/program_file.h"
#include "pc/console.h"
#include "pc/cp437.h"
#include "pc/machine.h"
#include "pc/static_init.h"
#include "rt/plain.h"
#include "rt/runtime.h"
#include "screen.h"

PC_CONSTINIT_STRINGS dos::DosFile EXEFILE;
TABREC CONFIGREC;
int32_t CURRENTPOS = 0;
uint16_t NUMREAD = 0, NUMWRITTEN = 0;
uint8_t CURLEN[2];

void UPDATECONFIG() { UPDATECONFIGAT(dos::program_path()); }

// Steps 2 to 4: opens EXENAME as EXEFILE (for reading and writing, or
// for reading only) and scans it for the record from CONFIGOFFSET + 1.
// True when the record was found at CURRENTPOS; it is then in CONFIGREC.
static bool FINDRECORD(const std::string& EXENAME, bool READONLY) {
    // The full name opens the file: a Linux path may be longer than the 79
    // characters TMPPATH holds.
    TMPPATH = EXENAME;
    dos::assign(EXEFILE, EXENAME);
    if (READONLY)
        dos::reset_read_only(EXEFILE, 1);
    else
        dos::reset(EXEFILE, 1);
    CURRENTPOS = CONFIGOFFSET != 0 ? static_cast<int32_t>(CONFIGOFFSET) : SCANSTART;
    for (;;) {
        do {
            CURRENTPOS = dos::dos_add(CURRENTPOS, 1);
            dos::seek(EXEFILE, CURRENTPOS);
            NUMREAD = dos::block_read(EXEFILE, CURLEN, 2);
        } while (NUMREAD == 2 && (CURLEN[0] != TAGLEN[0] || CURLEN[1] != TAGLEN[1]));
        dos::seek(EXEFILE, CURRENTPOS);
        NUMREAD = dos::block_read(EXEFILE, &CONFIGREC, RECLEN);
        if (NUMREAD != RECLEN) return false;
        if (CONFIGREC.KEYIDREC.len == KEYID.len && CONFIGREC.KEYIDREC == KEYID) return true;
    }
}

// Step 5: no record. On the screen the report is a plain console line; from
// the command line it goes to standard error.
[[noreturn]] static void RECORDNOTFOUND() {
    if (SCRIPTED) {
        rt::print_error("File corrupted: Re-load from distribution disk!");
    } else {
        pc::write_text("File corrupted: Re-load from distribution disk!");
        pc::write_line_end();
    }
    pc::halt(7);
}

void UPDATECONFIGAT(const std::string& EXENAME) {
    DISPLAYSTATUS(CENTER(cp437(u8"»»══» Updating Configuration «══««"), 79));
    if (!FINDRECORD(EXENAME, false)) RECORDNOTFOUND();
    dos::seek(EXEFILE, CURRENTPOS);
    for (int i = 0; i <= LASTLINE; ++i) CONFIGREC.TXTSTRREC[i].assign(TXTEQU[i]);
    CONFIGREC.OFFCNFG = CURRENTPOS - 1;
    CONFIGREC.MAXENTREC = MAXENT;
    NUMWRITTEN = dos::block_write(EXEFILE, &CONFIGREC, RECLEN);
    if (NUMWRITTEN != RECLEN) {
        // The update has failed: Ctrl-C at this message ends with its code.
        BREAKEXIT = 7;
        if (SCRIPTED) {
            rt::print_error("Write Error: Re-load from distribution disk!");
        } else {
            DISPLAYERROR(cp437(u8"»»══» Write Error: Re-load from distribution disk! «"));
        }
        pc::halt(7);
    }
    dos::close(EXEFILE);
}

void READDOCUMENTAT(const std::string& EXENAME) {
    if (!FINDRECORD(EXENAME, true)) RECORDNOTFOUND();
    dos::close(EXEFILE);
    for (int i = 0; i <= LASTLINE; ++i) TXTEQU[i] = CONFIGREC.TXTSTRREC[i];
    int LAST = CONFIGREC.MAXENTREC;
    MAXENT = LAST < 0 ? 0 : LAST > LASTLINE ? LASTLINE : LAST;  // a damaged count stays inside the record
}
