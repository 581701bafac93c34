/*
 * Works an 80 by 25 text screen, partly by writing cells straight into video memory and partly
 * through the console's cursor and attribute calls. PUSHSCREEN has to run before POPSCREEN or a
 * Ctrl-C in CTRLKEY, since both put back what it left in OLDSCREEN, ROW and COL. Messages go
 * through PADRT, so a short one blanks out the rest of a longer one before it.
 */
#include "screen.h"

#include "docrecord.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/speaker.h"
#include "pc/video.h"

uint16_t VIDEOSEG = pc::COLOR_SEGMENT;
VIDEOBUFFER OLDSCREEN;
int ROW = 1, COL = 1;
uint8_t KBKEY = 0;
int BREAKEXIT = 0;

void CLSALL() {
    pc::set_text_attr(7);
    pc::window(1, 1, 80, 25);
    pc::clear_window();
}

void HIDECURSOR(int COL, int ROW) {
    // A cell takes two bytes, character then attribute, and a row 160. Column 80 of row 25 gives
    // 3840 + 158 = 3998, the last cell of VIDEOLEN.
    uint16_t offset = static_cast<uint16_t>((ROW - 1) * 160 + (COL - 1) * 2);
    pc::screen_poke(VIDEOSEG, offset, 219);
    pc::screen_poke(VIDEOSEG, static_cast<uint16_t>(offset + 1), 0x70);
    pc::goto_xy(COL, ROW);
}

void PUSHSCREEN() {
    pc::screen_read(VIDEOSEG, 0, OLDSCREEN, VIDEOLEN);
    ROW = pc::where_y();
    COL = pc::where_x();
}

void POPSCREEN() {
    pc::screen_write(VIDEOSEG, 0, OLDSCREEN, VIDEOLEN);
    pc::goto_xy(COL, ROW);
}

String255 PADRT(String255 ARGSTR, int ARGNUM) {
    ShortString<80> WORK(ARGSTR);
    while (WORK.length() < ARGNUM) WORK.append(" ");
    // A negative ARGNUM counts as 0; cast to size_t it would become huge and let the whole text
    // through.
    return String255(WORK.view().substr(0, static_cast<size_t>(ARGNUM < 0 ? 0 : ARGNUM)));
}

String255 CENTER(String255 ARGSTR, int ARGNUM) {
    ShortString<80> WORK(ARGSTR);
    // Five characters in 10 give k = 2: two blanks in front, and PADRT adds three behind. A text
    // longer than ARGNUM gets none and is cut.
    int k = (ARGNUM - WORK.length()) / 2;
    while (k > 0) {
        WORK = String255(" ") + WORK;
        --k;
    }
    return PADRT(WORK, ARGNUM);
}

uint8_t CTRLKEY() {
    // read_key waits for the key itself (the key-pressed poll of the PC
    // would spin here).
    uint8_t code = pc::read_key();
    // The second code comes back unmarked, so HOME (0x47) and a capital G look alike to the
    // caller.
    if (code == 0) code = pc::read_key();
    if (code == CTRLC) {
        POPSCREEN();
        pc::halt(BREAKEXIT);
    }
    return code;
}

bool MONOCHROME() { return pc::bios_video_mode() == 7; }

void BEEP() {
    pc::sound(250);
    pc::delay(100);
    pc::no_sound();
}

void DISPLAYSTATUS(String255 ARGSTR) {
    pc::set_text_attr(static_cast<uint8_t>(ACTATTR[5]));
    pc::goto_xy(1, 1);
    pc::write_text(PADRT(TXTEQU[0], 79));
    pc::goto_xy(1, 25);
    pc::write_text(PADRT(ARGSTR, 79));
    pc::set_text_attr(static_cast<uint8_t>(ACTATTR[7]));
}

void DISPLAYERROR(String255 ERRMSG) {
    DISPLAYSTATUS(ERRMSG);
    KBKEY = CTRLKEY();
}
