#include "scrstate.h"

#include "pc/console.h"
#include "pc/video.h"
#include "strutil.h"

int16_t IDCOLOR = 13;
int16_t CONTACTCOLOR = 10;
int16_t FRAMECOLOR = 6;
int16_t STATUSCOLOR = 0x1B;
int16_t ABORTCOLOR = 12;
int16_t BODYCOLOR = 15;
int16_t BASECOLOR = 7;

uint16_t VIDEOSEG = 0;
int16_t SCREENDEPTH = 0;
bool STACKSLOT = false;
WINSTATE WINSLOT[4];
uint8_t SCREENSTACK[3][SCREENSIZE];

bool ISMONO() {
    if (pc::bios_video_mode() == 7) {
        VIDEOSEG = pc::MONO_SEGMENT;
        return true;
    }
    VIDEOSEG = pc::COLOR_SEGMENT;
    return false;
}

void CLEARALL() {
    pc::set_text_attr(static_cast<uint8_t>(BASECOLOR));
    pc::window(1, 1, 80, 25);
    pc::clear_window();
}

void PARKCURSOR(int16_t X, int16_t Y) {
    if (VIDEOSEG == 0) ISMONO();
    // (80, 25) gives 3840 + 158 = 3998, the last cell of the image. Poking it avoids the scroll
    // that console output there could cause.
    uint16_t OFS = static_cast<uint16_t>((Y - 1) * 160 + (X - 1) * 2);
    pc::screen_poke(VIDEOSEG, OFS, 0xDB);
    pc::screen_poke(VIDEOSEG, static_cast<uint16_t>(OFS + 1), 0x70);
    pc::goto_xy(X, Y);
}

// Slot 0 holds one state and does not nest: a second free-standing save, including the one inside
// STATUSLINE, overwrites the first.
static WINSTATE& CURRENTSLOT() { return WINSLOT[STACKSLOT ? SCREENDEPTH : 0]; }

void SAVEWINSTATE() {
    WINSTATE& S = CURRENTSLOT();
    int L, T, R, B;
    pc::window_corners(L, T, R, B);
    S.CURX = static_cast<int16_t>(pc::where_x());
    S.CURY = static_cast<int16_t>(pc::where_y());
    S.ATTR = pc::text_attr();
    S.RIGHT = static_cast<int16_t>(R);
    S.BOTTOM = static_cast<int16_t>(B);
    S.LEFT = static_cast<int16_t>(L);
    S.TOP = static_cast<int16_t>(T);
    pc::window(1, 1, 80, 25);
}

void RESTWINSTATE() {
    const WINSTATE& S = CURRENTSLOT();
    pc::window(1, 1, 80, 25);
    pc::set_text_attr(static_cast<uint8_t>(S.ATTR));
    pc::window(S.LEFT, S.TOP, S.RIGHT, S.BOTTOM);
    // The cursor comes last because its saved position is relative to the window just reopened.
    pc::goto_xy(S.CURX, S.CURY);
}

void SAVESCREEN() {
    if (VIDEOSEG == 0) ISMONO();
    if (SCREENDEPTH >= 3) return;
    // Raised first, so that image and slot belong to the new level: the first push fills
    // SCREENSTACK[0] and WINSLOT[1].
    ++SCREENDEPTH;
    pc::screen_read(VIDEOSEG, 0, SCREENSTACK[SCREENDEPTH - 1], SCREENSIZE);
    STACKSLOT = true;
    SAVEWINSTATE();
    STACKSLOT = false;
}

void RESTSCREEN() {
    if (VIDEOSEG == 0) ISMONO();
    if (SCREENDEPTH <= 0) return;
    pc::screen_write(VIDEOSEG, 0, SCREENSTACK[SCREENDEPTH - 1], SCREENSIZE);
    STACKSLOT = true;
    RESTWINSTATE();
    STACKSLOT = false;
    // Lowered last, since RESTWINSTATE still picks its slot by the old depth.
    --SCREENDEPTH;
}

void STATUSLINE(String255 MSG) {
    SAVEWINSTATE();
    pc::set_text_attr(static_cast<uint8_t>(STATUSCOLOR));
    pc::goto_xy(1, 25);
    // The 80 spaces guarantee 79 characters even for an empty MSG, so older text on the row is
    // overwritten.
    String255 LINE = MSG + REPLICATE(" ", 80);
    pc::write_text(LINE.view().substr(0, 79));  // column 80 stays: no scroll
    RESTWINSTATE();
}
