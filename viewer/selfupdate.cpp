#include "selfupdate.h"

#include <string>

#include "browser.h"
#include "console.h"
#include "cp437.h"
#include "machine.h"
#include "runtime.h"
#include "screen.h"

pc::DosFile EXEFILE;
TABREC CONFIGREC;
int32_t CURRENTPOS = 0;
uint16_t NUMREAD = 0, NUMWRITTEN = 0;
uint8_t CURLEN[2];

void UPDATECONFIG() { UPDATECONFIGAT(pc::program_path()); }

void UPDATECONFIGAT(const std::string& EXENAME) {
    DISPLAYSTATUS(CENTER(cp437(u8"»»══» Updating Configuration «══««"), 79));
    // The full name opens the file: a Linux path may be longer than the 79
    // characters TMPPATH holds.
    TMPPATH = EXENAME;
    pc::assign(EXEFILE, EXENAME);
    pc::reset(EXEFILE, 1);
    CURRENTPOS = CONFIGOFFSET != 0 ? static_cast<int32_t>(CONFIGOFFSET) : SCANSTART;
    bool FOUND = false;
    for (;;) {
        do {
            CURRENTPOS = pc::dos_add(CURRENTPOS, 1);
            pc::seek(EXEFILE, CURRENTPOS);
            NUMREAD = pc::block_read(EXEFILE, CURLEN, 2);
        } while (NUMREAD == 2 && (CURLEN[0] != TAGLEN[0] || CURLEN[1] != TAGLEN[1]));
        pc::seek(EXEFILE, CURRENTPOS);
        NUMREAD = pc::block_read(EXEFILE, &CONFIGREC, RECLEN);
        if (NUMREAD != RECLEN) break;
        if (CONFIGREC.KEYIDREC.len == KEYID.len && CONFIGREC.KEYIDREC == KEYID) {
            FOUND = true;
            break;
        }
    }
    if (!FOUND) {
        pc::write_text("File corrupted: Re-load from distribution disk!");
        pc::write_line_end();
        pc::halt(7);
    }
    pc::seek(EXEFILE, CURRENTPOS);
    for (int i = 0; i <= LASTLINE; ++i) CONFIGREC.TXTSTRREC[i].assign(TXTEQU[i]);
    CONFIGREC.OFFCNFG = CURRENTPOS - 1;
    CONFIGREC.MAXENTREC = MAXENT;
    NUMWRITTEN = pc::block_write(EXEFILE, &CONFIGREC, RECLEN);
    if (NUMWRITTEN != RECLEN) {
        // The update has failed: Ctrl-C at this message ends with its code.
        BREAKEXIT = 7;
        DISPLAYERROR(cp437(u8"»»══» Write Error: Re-load from distribution disk! «"));
        pc::halt(7);
    }
    pc::close(EXEFILE);
}
