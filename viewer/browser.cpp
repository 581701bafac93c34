/*
 * Shows the document 23 lines at a time on rows 2 to 24 and runs the key loop until Esc. SEX, the
 * document line on row 2, and KBKEY, the last key, carry the state from pass to pass: a pass
 * redraws the page unless that key was an arrow, reads the next key, moves SEX and clamps it. An
 * update of the executable waits until the loop has ended.
 */
#include "browser.h"

#include <string>

#include "docrecord.h"
#include "dos/program_file.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "rt/runtime.h"
#include "screen.h"
#include "selfupdate.h"
#include "textio.h"

int SEX = 1;
int KEX = 0;
bool UPDATED = false;
bool SCRIPTED = false;
ShortString<79> STATLINE;
ShortString<79> STATDUMP;
NAMESTR TMPNAME;
PATHSTR TMPPATH;

namespace {

void STARTUP() {
    INITKEYID();
    if (MONOCHROME()) {
        VIDEOSEG = pc::MONO_SEGMENT;
        for (int k = 1; k <= 7; ++k) ACTATTR[k] = ATTRIB[k];
    } else {
        VIDEOSEG = pc::COLOR_SEGMENT;
        for (int k = 1; k <= 7; ++k) ACTATTR[k] = COLORS[k];
    }
    PUSHSCREEN();
    DISPLAYSTATUS("");
    std::string dir, name, ext;
    rt::split_path(dos::program_path(), dir, name, ext);
    TMPNAME = name;
    TMPPATH = TMPNAME + ".TXT";
    STATDUMP = PADRT(" " + TMPPATH + ": F6:Dump Text, F9:Load Text (79 X 276),", 59) + "F1:Switch, Esc:Exit ";
    SEX = 1;
    // Not an arrow key, so the first pass of the key loop draws the whole page.
    KBKEY = HOME;
    STATLINE = STATPGDN;
    UPDATED = false;
}

void REDRAW() {
    CLSALL();
    pc::goto_xy(1, 2);
    pc::set_text_attr(static_cast<uint8_t>(ACTATTR[7]));
    for (KEX = SEX; KEX <= SEX + 22; ++KEX)
        if (KEX <= MAXENT) {
            pc::write_text(TXTEQU[KEX]);
            pc::write_line_end();
        }
    DISPLAYSTATUS(STATLINE);
}

void SCROLLUP() {
    // Row 24 goes before row 2 is opened, so the status line on row 25 keeps its place.
    pc::goto_xy(1, 24);
    pc::delete_line();
    pc::goto_xy(1, 2);
    pc::insert_line();
    SEX = SEX - 1;
    pc::goto_xy(1, 2);
    pc::write_text(TXTEQU[SEX]);
}

void SCROLLDOWN() {
    pc::goto_xy(1, 2);
    pc::delete_line();
    pc::goto_xy(1, 24);
    pc::insert_line();
    SEX = SEX + 1;
    pc::goto_xy(1, 24);
    pc::write_text(TXTEQU[SEX + 22]);
}

void F1PROMPT() {
    do {
        DISPLAYERROR(STATDUMP);
        if (KBKEY == FNK6) DUMPTEXT();
        if (KBKEY == FNK9) LOADTEXT();
    } while (KBKEY != FNK6 && KBKEY != FNK9 && KBKEY != FNK1 && KBKEY != ESCK && KBKEY != ENTK);
    // KBKEY keeps the key that ended the prompt, so Esc here also ends the key loop.
    if (KBKEY == FNK9) SEX = 1;
}

}  // namespace

void LUMEDAMAIN() {
    STARTUP();
    do {
        if (KBKEY != ARUP && KBKEY != ARDN) REDRAW();
        HIDECURSOR(80, 25);
        KBKEY = CTRLKEY();
        switch (KBKEY) {
            case PGUP: SEX = SEX - 23; break;
            case PGDN: SEX = SEX + 23; break;
            case HOME: SEX = 1; break;
            case ENDF: SEX = MAXENT - 22; break;
            case ARUP:
                if (SEX > 1) SCROLLUP();
                break;
            case ARDN:
                if (SEX + 22 < MAXENT) SCROLLDOWN();
                break;
            case FNK1: F1PROMPT(); break;
            case ESCK: break;
            default: BEEP(); break;
        }
        STATLINE = STATDFLT;
        if (SEX < 1) SEX = 1;
        // With MAXENT 276, PgDn from 254 gives 277, which returns to 254, the last full page.
        if (SEX > MAXENT) SEX = MAXENT - 22;
        if (SEX == 1) STATLINE = STATPGDN;
        // Tested last, so a document of 23 lines, where both tests hold at SEX 1, gets STATPGUP.
        if (SEX == MAXENT - 22) STATLINE = STATPGUP;
    } while (KBKEY != ESCK);
    if (UPDATED) UPDATECONFIG();
    POPSCREEN();
    pc::halt(0);
}
