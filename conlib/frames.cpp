#include "frames.h"

#include "pc/console.h"
#include "pc/video.h"

// clang-format off
const uint8_t FRAMECHARS[60] = {
    0xDA, 0xBF, 0xB3, 0xC0, 0xC4, 0xD9, 0xC2, 0xC1, 0xC3, 0xB4, 0xC5, 0xC4,  // 1 single
    0xC9, 0xBB, 0xBA, 0xC8, 0xCD, 0xBC, 0xCB, 0xCA, 0xCC, 0xB9, 0xCE, 0xCD,  // 2 double
    0xD6, 0xB7, 0xBA, 0xD3, 0xC4, 0xBD, 0xD2, 0xD0, 0xC7, 0xB6, 0xD7, 0xC4,  // 3 double sides
    0xD5, 0xB8, 0xB3, 0xD4, 0xCD, 0xBE, 0xD1, 0xCF, 0xC6, 0xB5, 0xD8, 0xCD,  // 4 double edges
    0xDC, 0xDC, 0xDB, 0xDF, 0xDC, 0xDF, 0xDC, 0xDF, 0xDB, 0xDB, 0xDB, 0xDF,  // 5 blocks
};
// clang-format on

int16_t FRAMESTYLE = 2;

// One frame cell (X, Y counted from 0) straight into the image.
static void PUTCELL(uint16_t SEG, int X, int Y, uint8_t CH, uint8_t ATTR) {
    // A row is 80 cells of two bytes, so X 3, Y 2 gives 2 * 160 + 6 = 326 for the character and
    // 327 for its attribute.
    uint16_t OFS = static_cast<uint16_t>(Y * 160 + X * 2);
    pc::screen_poke(SEG, OFS, CH);
    pc::screen_poke(SEG, static_cast<uint16_t>(OFS + 1), ATTR);
}

void DRAWFRAME(const FRAMEREC& F) {
    uint8_t ROW, COL, START, END;
    pc::bios_read_cursor(ROW, COL, START, END);
    pc::bios_set_cursor_shape(pc::CURSOR_OFF, END);
    uint16_t SEG = pc::bios_video_mode() == 7 ? pc::MONO_SEGMENT : pc::COLOR_SEGMENT;
    const uint8_t* C = F.TABLE + 12 * (F.STYLE - 1);

    PUTCELL(SEG, F.LEFT, F.BOTTOM, C[3], F.ATTR);
    PUTCELL(SEG, F.LEFT, F.TOP, C[0], F.ATTR);
    for (int X = F.LEFT + 1; X <= F.RIGHT - 1; ++X) {
        PUTCELL(SEG, X, F.BOTTOM, C[11], F.ATTR);
        PUTCELL(SEG, X, F.TOP, C[4], F.ATTR);
    }
    PUTCELL(SEG, F.RIGHT, F.BOTTOM, C[5], F.ATTR);
    PUTCELL(SEG, F.RIGHT, F.TOP, C[1], F.ATTR);
    for (int Y = F.TOP + 1; Y <= F.BOTTOM - 1; ++Y) {
        PUTCELL(SEG, F.RIGHT, Y, C[2], F.ATTR);
        PUTCELL(SEG, F.LEFT, Y, C[2], F.ATTR);
    }

    pc::bios_set_cursor_pos(ROW, COL);
    pc::bios_set_cursor_shape(START, END);
}

void BOXWINDOW(int16_t LEFT, int16_t TOP, int16_t RIGHT, int16_t BOTTOM, uint8_t FRAMEATTR,
               String255 TITLE, uint8_t TITLEATTR) {
    pc::window(1, 1, 80, 25);
    uint8_t SAVEDATTR = pc::text_attr();

    FRAMEREC F;
    // Window corners count from 1 and frame corners from 0, so one cell outside LEFT 10 is column
    // 8, while one cell outside RIGHT is RIGHT itself. LEFT and TOP must be at least 2, or the
    // cast wraps.
    F.LEFT = static_cast<uint8_t>(LEFT - 2);
    F.TOP = static_cast<uint8_t>(TOP - 2);
    F.RIGHT = static_cast<uint8_t>(RIGHT);
    F.BOTTOM = static_cast<uint8_t>(BOTTOM);
    F.ATTR = FRAMEATTR;
    F.STYLE = static_cast<uint8_t>(FRAMESTYLE);
    F.TABLE = FRAMECHARS;
    DRAWFRAME(F);

    if (!TITLE.empty()) {
        // With LEFT 20, RIGHT 60 and a five-letter title, E is (40 - 7) / 2 = 16, so brackets and
        // text fill columns 36 to 44.
        int E = ((RIGHT - LEFT) - (TITLE.length() + 2)) / 2;  // truncates toward zero
        pc::goto_xy(LEFT + E, TOP - 1);
        pc::set_text_attr(FRAMEATTR);
        pc::write_char(']');
        pc::set_text_attr(TITLEATTR);
        pc::write_text(" " + TITLE + " ");
        pc::set_text_attr(FRAMEATTR);
        pc::write_char('[');
    }

    // The caller's attribute must be back before the clear, which fills the window with the
    // current one.
    pc::set_text_attr(SAVEDATTR);
    pc::window(LEFT, TOP, RIGHT, BOTTOM);
    pc::clear_window();
}
