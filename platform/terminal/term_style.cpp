#include "term_style.h"

#include <algorithm>
#include <array>

#include "pc/cp437.h"
#include "pc/look.h"
#include "pc/video.h"

namespace term {

namespace {

// True when the PC shows nothing of a cell's glyph: a blank, or a glyph in
// its own background colour (on the monochrome adapter, a cell it shows as
// nothing at all).
bool glyph_hidden(uint8_t ch, uint8_t attr, Palette palette) {
    if (pc::blank_glyph(ch)) return true;
    if (palette == Palette::Mono) return !pc::mono_look(attr).shown;
    return (attr & 0x0F) == ((attr >> 4) & 0x07);
}

// The VGA text palette.
constexpr uint32_t PC_RGB[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The 256-colour entry of each PC colour, found when the program is built:
// the search over 240 entries would otherwise run at every start.
constexpr auto PC_CUBE = [] {
    std::array<uint8_t, 16> cube{};
    for (int i = 0; i < 16; ++i) cube[i] = static_cast<uint8_t>(nearest_256(PC_RGB[i]));
    return cube;
}();

}  // namespace

uint32_t pc_rgb(int pc_colour) { return PC_RGB[pc_colour & 15]; }

TermColour terminal_colour(int ansi, Palette palette) {
    TermColour c;
    const int pc_colour = pc_to_ansi(ansi);  // the swap is its own inverse
    switch (palette) {
    case Palette::Colors256:
        c.index = PC_CUBE[pc_colour & 15];
        break;
    case Palette::Direct:
        c.rgb = pc_rgb(pc_colour);
        break;
    default:
        c.index = ansi;
        break;
    }
    return c;
}

std::string rgb_sgr(uint32_t rgb, bool background) {
    std::string out = background ? "\x1B[48;2;" : "\x1B[38;2;";
    out += std::to_string(rgb_channel(rgb, 16));
    out += ';';
    out += std::to_string(rgb_channel(rgb, 8));
    out += ';';
    out += std::to_string(rgb_channel(rgb, 0));
    out += 'm';
    return out;
}

std::string cp437_to_utf8(std::string_view bytes) {
    std::string out;
    // Without the cast, bytes from 0x80 up could index below the table where char is signed.
    for (char c : bytes) append_utf8(out, CP437_UNICODE[static_cast<uint8_t>(c)]);
    return out;
}

std::string too_small_notice(int cols, int rows) {
    return "Terminal too small: " + std::to_string(VIEW_MIN_COLS) + " x " + std::to_string(VIEW_MIN_ROWS) +
           " needed, " + std::to_string(cols) + " x " + std::to_string(rows) + " now";
}

std::string screen_dump(const uint8_t* image, Palette palette, int width, std::string_view newline,
                        const GlyphSet& glyphs) {
    width = std::clamp(width, 0, pc::SCREEN_COLS);
    auto cell = [image](int row, int col) { return image + (row * pc::SCREEN_COLS + col) * 2; };
    // Cells shown per row: up to the last one that shows something.
    int shown[pc::SCREEN_ROWS];
    int rows = 0;
    for (int r = 0; r < pc::SCREEN_ROWS; ++r) {
        shown[r] = 0;
        for (int c = width; c > 0; --c) {
            const uint8_t* p = cell(r, c - 1);
            if (!glyph_hidden(p[0], p[1], palette)) {
                shown[r] = c;
                break;
            }
        }
        if (shown[r] > 0) rows = r + 1;
    }
    std::string out;
    for (int r = 0; r < rows; ++r) {
        CharSetPen acs(glyphs.line_drawing());
        for (int c = 0; c < shown[r]; ++c) {
            const uint8_t* p = cell(r, c);
            const GlyphForm& glyph = glyphs.text(glyph_hidden(p[0], p[1], palette) ? ' ' : p[0]);
            acs.use(glyph.set, out);
            out.append(glyph.bytes, glyph.len);
        }
        acs.off(out);
        out += newline;
    }
    return out;
}

}  // namespace term
