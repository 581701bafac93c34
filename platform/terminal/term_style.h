// How PC text attributes and glyphs look on a terminal: the pure part of the
// terminal backend (no terminal needed, so tests can call it directly).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "term_glyphs.h"

namespace pc {

// What the terminal can show.
enum class Palette : uint8_t {
    Mono,      // no colours: rendered as the monochrome adapter shows attributes
    Colors8,   // 8 colours: bright foregrounds use bold
    Colors16,  // 16 or more colours
};

// A cell's look in terminal terms.
struct CellStyle {
    int8_t fg = -1;  // ANSI colour number (0-15; 0-7 with Colors8), -1: terminal default
    int8_t bg = -1;  // ANSI colour number (0-7), -1: terminal default
    bool bold = false;
    bool underline = false;
    bool reverse = false;
    bool blink = false;
    bool invisible = false;  // the glyph is not shown (a blank cell)

    bool operator==(const CellStyle&) const = default;
};

// PC colour (0-15: black, blue, green, cyan, red, magenta, brown, light grey,
// then the bright forms) to the ANSI colour number showing it.
int pc_to_ansi(int pc_colour);

// The look of attribute `attr` (low nibble foreground, bits 4-6 background,
// bit 7 blink). With Palette::Mono: intensity gives bold, foreground 1
// underline, 0x70 reverse, bit 7 blink, and 0x00 (with or without the
// intensity and blink bits) nothing at all.
CellStyle cell_style(uint8_t attr, Palette palette);

// Whether the PC's cursor can be seen: it is drawn in the foreground colour
// of the cell it stands on, so it is not seen when its shape is off (start
// line bit 0x20) or when that cell shows solid in its foreground colour: a
// full block (0xDB), or a blank (0x00, space, 0xFF) whose foreground is its
// background.
bool pc_cursor_seen(uint8_t cursor_start, uint8_t ch, uint8_t attr);

// An SGR sequence that sets exactly `style` from any state ("\x1B[0;...m").
std::string sgr(const CellStyle& style);

// Code page 437 text as UTF-8 (every byte its glyph).
std::string cp437_to_utf8(std::string_view bytes);

// The notice shown instead of the screen on a terminal too small to show a
// useful part of it (below VIEW_MIN_COLS x VIEW_MIN_ROWS, term_output.h).
std::string too_small_notice(int cols, int rows);

// True when the 4000-byte image is the power-on screen (all spaces in
// attribute 7).
bool is_power_on_screen(const uint8_t* image);

// The screen image as terminal text for the normal screen after the program
// ends: rows 1 down to the last one that shows anything, each with its
// colours (SGR; PC black as the terminal's black, never its default
// colours), glyphs as `glyphs` sends them (the line-drawing set off again at
// the row's end), cells that show nothing (blanks on black) trimmed from its
// end, the attributes reset and `newline` at its end, so the rest of the line
// and the lines after it keep the user's own colours. Empty when nothing
// shows.
std::string screen_dump(const uint8_t* image, Palette palette, std::string_view newline,
                        const GlyphSet& glyphs = GlyphSet());

}  // namespace pc
