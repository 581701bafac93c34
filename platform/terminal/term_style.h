// How PC text attributes and glyphs look on a terminal: the pure part of the
// terminal backend (no terminal needed, so tests can call it directly).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/look.h"
#include "term_glyphs.h"

namespace term {

// What the terminal can show.
enum class Palette : uint8_t {
    Mono,       // no colours: rendered as the monochrome adapter shows attributes
    Colors8,    // 8 colours: bright foregrounds use bold
    Colors16,   // 16 colours (or more, short of 256): the basic colour codes
    Colors256,  // 256 colours: entries of the colour cube and grey ramp
    Direct,     // 24-bit colour: the PC's own RGB values
};

// A cell's look in terminal terms.
struct CellStyle {
    // The PC colour as its ANSI colour number (0-15; 0-7 with Colors8; the
    // background 0-7), -1: terminal default. How it goes out depends on the
    // palette (terminal_colour).
    int8_t fg = -1;
    int8_t bg = -1;
    bool bold = false;
    bool underline = false;
    bool reverse = false;
    bool blink = false;
    bool invisible = false;  // the glyph is not shown (a blank cell)

    bool operator==(const CellStyle&) const = default;
};

// PC colour (0-15: black, blue, green, cyan, red, magenta, brown, light grey,
// then the bright forms) to the ANSI colour number showing it. The order
// swaps blue and red, cyan and brown, so the same function turns an ANSI
// number back into the PC colour.
constexpr int pc_to_ansi(int pc_colour) {
    constexpr int8_t ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return ANSI[pc_colour & 7] + (pc_colour & 8);
}

// The PC's own RGB value (0xRRGGBB) of PC colour `pc_colour` (0-15), as its
// colour adapter shows text: 0000AA blue, AA5500 brown, 555555 dark grey ...
uint32_t pc_rgb(int pc_colour);

// One 8-bit channel of an RGB value (0xRRGGBB): shift 16 red, 8 green, 0 blue.
constexpr int rgb_channel(uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

// The RGB value (0xRRGGBB) of entry `index` (16-255) of a 256-colour
// terminal's palette: the 6 x 6 x 6 colour cube, then the grey ramp.
constexpr uint32_t palette256_rgb(int index) {
    if (index >= 232) {
        const uint32_t grey = static_cast<uint32_t>(8 + 10 * (index - 232));
        return grey << 16 | grey << 8 | grey;
    }
    const int cube = index - 16;
    auto level = [](int v) { return static_cast<uint32_t>(v == 0 ? 0 : 55 + 40 * v); };
    return level(cube / 36) << 16 | level(cube / 6 % 6) << 8 | level(cube % 6);
}
// The entry of a 256-colour palette that comes closest to `rgb`: one of the
// cube or the grey ramp (16-255), never the 16 basic entries, which themes
// redefine.
constexpr int nearest_256(uint32_t rgb) {
    int best = 16;
    long best_distance = -1;
    for (int i = 16; i < 256; ++i) {
        const uint32_t entry = palette256_rgb(i);
        long d = 0;
        for (int shift : {16, 8, 0}) {
            const long diff = rgb_channel(entry, shift) - rgb_channel(rgb, shift);
            d += diff * diff;
        }
        if (best_distance < 0 || d < best_distance) best = i, best_distance = d;
    }
    return best;
}

// How a PC colour goes out on a palette: a number for the terminal's
// setaf/setab (the ANSI number on 8 and 16 colours, a cube or grey-ramp
// entry on 256), or, on Direct, the RGB value for an SGR of its own.
struct TermColour {
    int index = -1;    // for setaf/setab; -1 on Direct
    uint32_t rgb = 0;  // on Direct
};
TermColour terminal_colour(int ansi, Palette palette);
// The SGR that sets 24-bit colour `rgb` as the foreground or background
// ("\x1B[38;2;170;85;0m").
std::string rgb_sgr(uint32_t rgb, bool background);

// The look of attribute `attr` (low nibble foreground, bits 4-6 background,
// bit 7 blink). With Palette::Mono as the monochrome adapter shows it
// (mono_look, pc/look.h): intensity gives bold, foreground 1 underline, 0x70
// reverse, bit 7 blink, and 0x00 (with or without the intensity and blink
// bits) nothing at all.
constexpr CellStyle cell_style(uint8_t attr, Palette palette) {
    CellStyle s;
    if (palette == Palette::Mono) {
        const pc::MonoLook mono = pc::mono_look(attr);
        s.invisible = !mono.shown;
        s.bold = mono.bright;
        s.blink = mono.blink;
        s.reverse = mono.reverse;
        s.underline = mono.underline;
        return s;
    }
    int fg = pc_to_ansi(attr & 0x0F);
    if (palette == Palette::Colors8 && fg >= 8) {
        fg -= 8;
        s.bold = true;
    }
    s.fg = static_cast<int8_t>(fg);
    s.bg = static_cast<int8_t>(pc_to_ansi((attr >> 4) & 0x07));
    s.blink = (attr & 0x80) != 0;
    return s;
}

// Code page 437 text as UTF-8 (every byte its glyph).
std::string cp437_to_utf8(std::string_view bytes);

// The notice shown instead of the screen on a terminal too small to show a
// useful part of it (below VIEW_MIN_COLS x VIEW_MIN_ROWS).
std::string too_small_notice(int cols, int rows);

// The screen image as plain text for the normal screen after the program
// ends, in the terminal's own colours, as any command's output reads: rows 1
// down to the last one that shows anything, each cut to `width` cells and
// without the blanks at its end, glyphs in their plain-text forms (the
// line-drawing set off again at the row's end), and `newline` after it. A
// cell whose glyph the PC does not show (its foreground is its background; on
// the monochrome adapter, black on black) is a blank. Empty when nothing
// shows.
std::string screen_dump(const uint8_t* image, Palette palette, int width, std::string_view newline,
                        const GlyphSet& glyphs = GlyphSet());

// The smallest terminal that shows the PC screen. A smaller one (80 x 24,
// the usual default, or fewer columns) shows it through a viewport of the
// terminal's size that follows the PC cursor; below 40 x 12 a viewport
// shows too little of either program to be of use, and the backend puts up
// a notice instead.
inline constexpr int VIEW_MIN_COLS = 40;
inline constexpr int VIEW_MIN_ROWS = 12;

}  // namespace term
