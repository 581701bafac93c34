// How the screen image looks in a Windows console: the pure part of the
// console display (no console needed, so tests can call it directly).
//
// A console attribute is the PC attribute: both keep the foreground in the
// low nibble and the background in bits 4-6, in the same colour order (blue
// 1, green 2, red 4, intensity 8). Bit 7, the PC's blink, would be the
// console's bright background, a different colour: it is dropped, as the
// console has no blink. Video mode 7 shows the attributes as the monochrome
// adapter does (mono_look, pc/look.h). A glyph is its code page 437 character in UTF-16.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/video.h"

namespace wincon {

// One console cell, laid out as the console's CHAR_INFO.
struct Cell {
    wchar_t ch;
    uint16_t attr;
    bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 4);

inline constexpr int CELLS = pc::SCREEN_COLS * pc::SCREEN_ROWS;

// The console attribute showing PC attribute `attr` in video mode `mode`.
// Mode 7: 0x00 (with any intensity or blink) shows nothing, 0x70 black on
// grey, foreground 1 is underlined, intensity bright, everything else grey
// on black.
uint16_t console_attribute(uint8_t attr, uint8_t mode);

// The console character showing code page 437 byte `ch` (0x00 a blank).
wchar_t console_glyph(uint8_t ch);

// The console's cells for the 4000-byte image in video mode `mode`.
void image_cells(const uint8_t* image, uint8_t mode, Cell* out);

// A stretch of one row whose cells changed: columns left..right, inclusive.
struct Span {
    int row, left, right;
};
// The stretches where `now` differs from `shown`, one per row at most.
std::vector<Span> changed_spans(const Cell* shown, const Cell* now);

// The console's cursor size (1-100, percent of the cell) for the PC shape
// start..end (scan lines 0-7 of a text cell).
int cursor_percent(uint8_t start, uint8_t end);

// Rows 1 down to the last one that shows anything, as console text and
// attributes for the user's screen after the program ends: each row's cells
// up to its last visible one (a blank on black shows nothing). Empty when
// nothing shows.
std::vector<std::vector<Cell>> visible_rows(const uint8_t* image, uint8_t mode);

}  // namespace wincon
