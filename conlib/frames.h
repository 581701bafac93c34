// Framed boxes: frames of box-drawing characters in five styles, drawn
// straight into the screen image, and titled boxes that open a window
// inside their frame.
#pragma once

#include <cstdint>

#include "pc/shortstr.h"

// Five styles of twelve characters; style s (1..5), position k (0..11) is
// byte 12 * (s - 1) + k. Positions: 0 top-left, 1 top-right, 2 sides,
// 3 bottom-left, 4 top edge (and every banner run), 5 bottom-right,
// 6 top-edge junction, 7 bottom-edge junction, 8 left-side junction,
// 9 right-side junction, 10 crossing, 11 bottom edge of DRAWFRAME.
extern const uint8_t FRAMECHARS[60];

// The style BOXWINDOW and the banners use (1..5).
extern int16_t FRAMESTYLE;

// A frame to draw, corners counted from 0. Invariants: RIGHT >= LEFT + 2,
// BOTTOM >= TOP + 2, all on the 80 x 25 screen; not verified.
struct FRAMEREC {
    uint8_t LEFT, TOP, RIGHT, BOTTOM;
    uint8_t ATTR;
    uint8_t STYLE;
    const uint8_t* TABLE;  // laid out like FRAMECHARS
};

// Draws the frame into the screen image with the cursor hidden meanwhile;
// cells inside are not touched. Window, cursor position and shape, and the
// text attribute are the same afterwards.
void DRAWFRAME(const FRAMEREC& F);

// Frames the window (LEFT, TOP)-(RIGHT, BOTTOM) (screen coordinates from 1)
// one cell outside on every side in FRAMESTYLE, writes "] TITLE [" into the
// top edge when the title is not empty, then opens the window and clears it
// in the caller's attribute (cursor at its top-left; attribute unchanged).
void BOXWINDOW(int16_t LEFT, int16_t TOP, int16_t RIGHT, int16_t BOTTOM, uint8_t FRAMEATTR,
               String255 TITLE, uint8_t TITLEATTR);
