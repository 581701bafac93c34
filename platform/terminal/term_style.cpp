/*
 * Turns PC text attributes into terminal looks and escape sequences, and prints a finished screen
 * image as plain terminal text. cell_style is the centre: it maps an attribute byte to a CellStyle
 * for the palette, sgr spells that style as bytes, and screen_dump runs both over the image,
 * trimming with shows_nothing. Nothing here keeps state between calls.
 */
#include "term_style.h"

#include "cp437.h"
#include "term_output.h"
#include "video.h"

namespace pc {

namespace {

// A glyph that draws nothing: space, the 0x00 blank and the no-break space.
bool blank_glyph(uint8_t ch) { return ch == 0x00 || ch == 0x20 || ch == 0xFF; }

// True when a cell shows nothing on a black screen: a blank glyph with no
// background, underline or reverse to see.
bool shows_nothing(uint8_t ch, uint8_t attr, Palette palette) {
    CellStyle s = cell_style(attr, palette);
    if (s.invisible) return true;
    // The background test takes in both -1 (Mono's default) and 0 (black).
    return blank_glyph(ch) && (s.bg <= 0) && !s.underline && !s.reverse;
}

}  // namespace

int pc_to_ansi(int pc_colour) {
    // The two numberings swap the red and blue bits, and bit 3 (bright) carries over: PC 12 gives
    // 4 -> 1, plus 8, so 9.
    static constexpr int8_t ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return ANSI[pc_colour & 7] + (pc_colour & 8);
}

CellStyle cell_style(uint8_t attr, Palette palette) {
    CellStyle s;
    if (palette == Palette::Mono) {
        uint8_t colours = attr & 0x77;
        if (colours == 0x00) {
            s.invisible = true;
            return s;
        }
        s.bold = (attr & 0x08) != 0;
        s.blink = (attr & 0x80) != 0;
        // Only exactly 0x70 reverses; 0x71 falls through to underline.
        if (colours == 0x70) s.reverse = true;
        else if ((attr & 0x07) == 1) s.underline = true;
        return s;
    }
    int fg = pc_to_ansi(attr & 0x0F);
    // Attribute 0x0C gives 9 here, which becomes colour 1 with bold.
    if (palette == Palette::Colors8 && fg >= 8) {
        fg -= 8;
        s.bold = true;
    }
    s.fg = static_cast<int8_t>(fg);
    s.bg = static_cast<int8_t>(pc_to_ansi((attr >> 4) & 0x07));
    s.blink = (attr & 0x80) != 0;
    return s;
}

bool pc_cursor_seen(uint8_t cursor_start, uint8_t ch, uint8_t attr) {
    if (cursor_start & CURSOR_OFF) return false;
    if (ch == 0xDB) return false;
    // The background has three bits, so a blank in 0x08 still counts as seen, while one in 0x00
    // does not.
    const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    return !(blank_glyph(ch) && fg == bg);
}

std::string sgr(const CellStyle& s) {
    // The leading 0 resets everything, so attributes that are off need no code of their own.
    std::string out = "\x1B[0";
    if (s.bold) out += ";1";
    if (s.underline) out += ";4";
    if (s.blink) out += ";5";
    if (s.reverse) out += ";7";
    // Colours 0-7 give 30-37 and 8-15 give 90-97: 9 becomes ";91".
    if (s.fg >= 0) out += (s.fg < 8 ? ";3" : ";9") + std::to_string(s.fg & 7);
    if (s.bg >= 0) out += ";4" + std::to_string(s.bg & 7);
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

bool is_power_on_screen(const uint8_t* image) {
    for (int i = 0; i < SCREEN_BYTES; i += 2)
        if (image[i] != ' ' || image[i + 1] != 0x07) return false;
    return true;
}

std::string screen_dump(const uint8_t* image, Palette palette, std::string_view newline, const GlyphSet& glyphs) {
    auto cell = [image](int row, int col) { return image + (row * SCREEN_COLS + col) * 2; };
    // Cells shown per row: up to the last one that shows something.
    int width[SCREEN_ROWS];
    int rows = 0;
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        width[r] = 0;
        for (int c = SCREEN_COLS; c > 0; --c) {
            const uint8_t* p = cell(r, c - 1);
            if (!shows_nothing(p[0], p[1], palette)) {
                width[r] = c;
                break;
            }
        }
        // Empty rows above the last visible one stay, each as a bare newline.
        if (width[r] > 0) rows = r + 1;
    }
    std::string out;
    for (int r = 0; r < rows; ++r) {
        // Each row ends with a reset, so the next must send its style afresh.
        bool styled = false;
        CellStyle current;
        CharSetPen acs(glyphs.line_drawing());
        for (int c = 0; c < width[r]; ++c) {
            const uint8_t* p = cell(r, c);
            CellStyle s = cell_style(p[1], palette);
            const GlyphForm& glyph = s.invisible ? glyphs.text(' ') : glyphs.cell(p[0]);
            // Toggled before the comparison below, so a block next to text of the same attribute
            // gets its own SGR; in an already reversed cell it turns reverse off.
            if (glyph.reverse) s.reverse = !s.reverse;  // a full block as a reversed blank
            if (!styled || !(s == current)) {
                out += sgr(s);
                current = s;
                styled = true;
            }
            acs.use(glyph.set, out);
            out.append(glyph.bytes, glyph.len);
        }
        acs.off(out);
        if (styled) out += "\x1B[0m";
        out += newline;
    }
    return out;
}

}  // namespace pc
