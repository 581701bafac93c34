// The PC's look, the same on every display.
#include "look.h"

#include <cstdlib>

namespace pc {

bool blank_glyph(uint8_t ch) { return ch == 0x00 || ch == 0x20 || ch == 0xFF; }

bool pc_cursor_seen(uint8_t cursor_start, uint8_t ch, uint8_t attr) {
    if (cursor_start & CURSOR_OFF) return false;
    if (ch == 0xDB) return false;
    const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    // The mask drops the blink bit: a space in attribute 0x91 has foreground 1 on background 1 and
    // hides the cursor, while in 0x99 the foreground is 9 and the cursor shows.
    return !(blank_glyph(ch) && fg == bg);
}

bool pc_cursor_visible(const VideoState& v) {
    if (v.cursor_row >= SCREEN_ROWS || v.cursor_col >= SCREEN_COLS) return false;
    // A cell is two bytes, glyph then attribute; the check above keeps this address inside the
    // image.
    const uint8_t* cell = v.image + (v.cursor_row * SCREEN_COLS + v.cursor_col) * 2;
    return pc_cursor_seen(v.cursor_start, cell[0], cell[1]);
}

bool is_power_on_screen(const uint8_t* image) {
    for (int i = 0; i < SCREEN_BYTES; i += 2)
        if (image[i] != ' ' || image[i + 1] != 0x07) return false;
    return true;
}

bool no_color_requested() {
    const char* no_color = std::getenv("NO_COLOR");
    return no_color && *no_color;
}

}  // namespace pc
