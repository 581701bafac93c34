#include "terminal/term_style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/look.h"
#include "pc/video.h"

using term::CellStyle;
using term::Palette;

namespace {

term::CellStyle colour(int fg, int bg, bool bold = false, bool blink = false) {
    term::CellStyle s;
    s.fg = static_cast<int8_t>(fg);
    s.bg = static_cast<int8_t>(bg);
    s.bold = bold;
    s.blink = blink;
    return s;
}

term::CellStyle mono(bool bold, bool underline, bool reverse, bool blink, bool invisible = false) {
    term::CellStyle s;
    s.bold = bold;
    s.underline = underline;
    s.reverse = reverse;
    s.blink = blink;
    s.invisible = invisible;
    return s;
}

// A style in words, for failure messages.
std::string describe(const term::CellStyle& s) {
    std::string d = "fg " + std::to_string(s.fg) + " bg " + std::to_string(s.bg);
    if (s.bold) d += " bold";
    if (s.underline) d += " underline";
    if (s.blink) d += " blink";
    if (s.reverse) d += " reverse";
    if (s.invisible) d += " invisible";
    return d;
}

TEST(TermStyle, PcColoursMapToAnsiOrder) {
    // PC: black blue green cyan red magenta brown grey; ANSI: black red green
    // yellow blue magenta cyan white.
    const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int c = 0; c < 16; ++c) EXPECT_EQ(term::pc_to_ansi(c), expected[c]) << "PC colour " << c;
}

TEST(TermStyle, ColourAttributes) {
    struct Case {
        uint8_t attr;
        term::Palette palette;
        term::CellStyle style;
    } cases[] = {
        {0x07, term::Palette::Colors16, colour(7, 0)},
        {0x1B, term::Palette::Colors16, colour(14, 4)},         // light cyan on blue
        {0x4E, term::Palette::Colors16, colour(11, 1)},         // yellow on red
        {0x9F, term::Palette::Colors16, colour(15, 4, false, true)},
        {0xF0, term::Palette::Colors16, colour(0, 7, false, true)},  // bit 7 blinks, bg stays 0-7
        {0x1B, term::Palette::Colors8, colour(6, 4, true)},     // bright foreground: bold
        {0x08, term::Palette::Colors8, colour(0, 0, true)},
        {0x17, term::Palette::Colors8, colour(7, 4)},
    };
    for (const Case& c : cases) {
        const term::CellStyle got = term::cell_style(c.attr, c.palette);
        EXPECT_TRUE(got == c.style) << "attr " << int(c.attr) << ": " << describe(got);
    }
}

TEST(TermStyle, MonochromeAdapterAttributes) {
    struct Case {
        uint8_t attr;
        term::CellStyle style;
    } cases[] = {
        {0x07, mono(false, false, false, false)},
        {0x0F, mono(true, false, false, false)},
        {0x01, mono(false, true, false, false)},
        {0x09, mono(true, true, false, false)},
        {0x70, mono(false, false, true, false)},
        {0xF0, mono(false, false, true, true)},
        {0x87, mono(false, false, false, true)},
        {0x00, mono(false, false, false, false, true)},
        {0x88, mono(false, false, false, false, true)},
        {0x1B, mono(true, false, false, false)},  // a colour attribute: its intensity only
    };
    for (const Case& c : cases) {
        term::CellStyle got = term::cell_style(c.attr, term::Palette::Mono);
        EXPECT_TRUE(got == c.style) << "attr 0x" << std::hex << int(c.attr) << ": " << describe(got);
        EXPECT_EQ(got.fg, -1);
        EXPECT_EQ(got.bg, -1);
    }
}

// The PC's colours are its own RGB values, however the terminal's palette
// is set up: on 256 colours the nearest entry of the cube or the grey ramp
// (never one of the 16 that themes redefine), on 24-bit colour the RGB value
// itself; 8 and 16 colours keep the basic numbers.
TEST(TermStyle, PcColoursOnEveryPalette) {
    // The VGA text palette, as the PC's adapter shows it.
    const uint32_t VGA[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                              0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    auto channel_gap = [](uint32_t a, uint32_t b) {
        int gap = 0;
        for (int shift : {16, 8, 0})
            gap = std::max(gap, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
        return gap;
    };
    auto distance = [](uint32_t a, uint32_t b) {
        long d = 0;
        for (int shift : {16, 8, 0}) {
            long diff = static_cast<long>((a >> shift) & 0xFF) - static_cast<long>((b >> shift) & 0xFF);
            d += diff * diff;
        }
        return d;
    };
    for (int pc_colour = 0; pc_colour < 16; ++pc_colour) {
        SCOPED_TRACE("PC colour " + std::to_string(pc_colour));
        const int ansi = term::pc_to_ansi(pc_colour);
        EXPECT_EQ(term::pc_rgb(pc_colour), VGA[pc_colour]);
        EXPECT_EQ(term::terminal_colour(ansi, term::Palette::Colors16).index, ansi);
        const term::TermColour direct = term::terminal_colour(ansi, Palette::Direct);
        EXPECT_EQ(direct.index, -1);
        EXPECT_EQ(direct.rgb, VGA[pc_colour]);
        const int entry = term::terminal_colour(ansi, term::Palette::Colors256).index;
        ASSERT_GE(entry, 16);
        ASSERT_LE(entry, 255);
        // A few steps from the PC's value at most, and no entry nearer.
        EXPECT_LE(channel_gap(term::palette256_rgb(entry), VGA[pc_colour]), 10);
        for (int other = 16; other < 256; ++other)
            EXPECT_GE(distance(term::palette256_rgb(other), VGA[pc_colour]),
                      distance(term::palette256_rgb(entry), VGA[pc_colour]))
                << "entry " << other << " is nearer than " << entry;
    }
    // The 256-colour palette as xterm defines it: the cube's levels 00 5F 87
    // AF D7 FF, the grey ramp from 08 in steps of 10.
    const struct {
        int index;
        uint32_t rgb;
    } XTERM[] = {{16, 0x000000}, {19, 0x0000AF}, {21, 0x0000FF}, {59, 0x5F5F5F}, {130, 0xAF5F00},
                 {145, 0xAFAFAF}, {196, 0xFF0000}, {231, 0xFFFFFF}, {232, 0x080808}, {240, 0x585858},
                 {248, 0xA8A8A8}, {255, 0xEEEEEE}};
    for (const auto& x : XTERM) EXPECT_EQ(term::palette256_rgb(x.index), x.rgb) << x.index;
    EXPECT_EQ(term::rgb_sgr(0xAA5500, false), "\x1B[38;2;170;85;0m");
    EXPECT_EQ(term::rgb_sgr(0x000000, true), "\x1B[48;2;0;0;0m");
}

TEST(TermStyle, TooSmallNotice) {
    EXPECT_EQ(term::too_small_notice(30, 20), "Terminal too small: 40 x 12 needed, 30 x 20 now");
    EXPECT_EQ(term::too_small_notice(120, 11), "Terminal too small: 40 x 12 needed, 120 x 11 now");
}

struct Screen {
    uint8_t image[pc::SCREEN_BYTES];
    Screen() {
        for (int i = 0; i < pc::SCREEN_BYTES; i += 2) image[i] = ' ', image[i + 1] = 0x07;
    }
    void put(int col, int row, std::string_view text, uint8_t attr) {  // from 1
        for (size_t i = 0; i < text.size(); ++i) {
            uint8_t* p = image + ((row - 1) * 80 + (col - 1 + static_cast<int>(i))) * 2;
            p[0] = static_cast<uint8_t>(text[i]);
            p[1] = attr;
        }
    }
};

TEST(TermStyle, PowerOnScreenDumpsNothing) {
    Screen s;
    EXPECT_TRUE(pc::is_power_on_screen(s.image));
    EXPECT_EQ(term::screen_dump(s.image, term::Palette::Colors16, 80, "\n"), "");
    s.put(80, 25, "x", 0x07);
    EXPECT_FALSE(pc::is_power_on_screen(s.image));
    // Blanks in another attribute differ from power-on, but only cells that
    // show something are printed.
    Screen black;
    black.put(1, 1, std::string(80, ' '), 0x00);
    EXPECT_FALSE(pc::is_power_on_screen(black.image));
    EXPECT_EQ(term::screen_dump(black.image, term::Palette::Colors16, 80, "\n"), "");
}

// What is left to read is plain text in the terminal's own colours: no
// colour, no attribute, each row without the blanks at its end.
TEST(TermStyle, DumpPrintsRowsDownToTheLastThatShowsAsPlainText) {
    Screen s;
    s.put(1, 1, "* Obtaining", 0x0E);
    s.put(13, 1, "\xAF\xCD", 0x0E);
    s.put(20, 1, std::string(61, ' '), 0x1F);  // a blue bar after the text
    s.put(3, 3, "done", 0x07);
    s.put(1, 4, std::string(80, ' '), 0x70);   // a grey bar alone
    for (term::Palette palette : {term::Palette::Colors8, term::Palette::Colors16, term::Palette::Colors256, term::Palette::Direct}) {
        SCOPED_TRACE(static_cast<int>(palette));
        EXPECT_EQ(term::screen_dump(s.image, palette, 80, "\r\n"),
                  "* Obtaining \xC2\xBB\xE2\x95\x90\r\n"
                  "\r\n"
                  "  done\r\n");
    }
}

// Each row within the terminal's width, so that none wraps into a
// fragment; a glyph that the PC does not show is a blank.
TEST(TermStyle, DumpCutsRowsToTheWidthAndLeavesHiddenGlyphsOut) {
    Screen s;
    s.put(3, 1, std::string(76, '\xCD'), 0x07);  // a box line of 76 columns
    s.put(1, 2, "shown", 0x07);
    s.put(50, 2, "beyond", 0x0F);               // past a width of 40
    s.put(1, 3, "hidden", 0x44);                // red on red
    s.put(8, 3, "dim", 0x08);                   // dark grey on black shows
    s.put(1, 4, "void", 0x00);
    std::string line;
    for (int i = 0; i < 38; ++i) line += "\xE2\x95\x90";
    const struct {
        term::Palette palette;
        int width;
        std::string dump;
    } CASES[] = {
        {term::Palette::Colors16, 40, "  " + line + "\n" + "shown\n" + "       dim\n"},
        {term::Palette::Colors256, 80,
         "  " + line + line + "\n" + "shown" + std::string(44, ' ') + "beyond\n" + "       dim\n"},
        // The monochrome adapter shows grey on grey, not black on black
        // (dark grey is black with the intensity bit).
        {term::Palette::Mono, 40, "  " + line + "\n" + "shown\n" + "hidden\n"},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.palette)) + " width " + std::to_string(c.width));
        EXPECT_EQ(term::screen_dump(s.image, c.palette, c.width, "\n"), c.dump);
    }
}

TEST(TermStyle, Cp437TextToUtf8) {
    EXPECT_EQ(term::cp437_to_utf8("Runtime error 002 at open LUMEDA.TXT."), "Runtime error 002 at open LUMEDA.TXT.");
    EXPECT_EQ(term::cp437_to_utf8("\xAE\xAF\xCD\x01\x7F"), "\xC2\xAB\xC2\xBB\xE2\x95\x90\xE2\x98\xBA\xE2\x8C\x82");
}

// The exit dump in the locale's encoding: letters of the locale, lines and
// the full block through xterm's line-drawing set (off again at each row's
// end; the block as its checkerboard, as in any plain text), the rest in
// ASCII.
TEST(TermStyle, DumpSendsGlyphsInTheLocalesEncoding) {
    const term::LineDrawing xterm{"``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1B(0", "\x1B(B", ""};
    Screen s;
    s.put(1, 1, "\xC9\xCD\xBB \x82\xDB", 0x07);  // ╔═╗ é█
    s.put(1, 2, "\xBA\x01", 0x1E);               // ║☺
    struct Case {
        const char* codeset;
        std::string dump;
    } cases[] = {
        {"ISO-8859-1", "\x1B(0lqk \x1B(B\xE9\x1B(0a\x1B(B\n\x1B(0x\x1B(Bo\n"},
        {"ANSI_X3.4-1968", "\x1B(0lqk \x1B(Be\x1B(0a\x1B(B\n\x1B(0x\x1B(Bo\n"},
        {"UTF-8", "╔═╗ é█\n║☺\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codeset);
        EXPECT_EQ(term::screen_dump(s.image, term::Palette::Colors16, 80, "\n", term::GlyphSet(c.codeset, xterm, true)), c.dump);
        EXPECT_EQ(term::screen_dump(s.image, term::Palette::Mono, 80, "\n", term::GlyphSet(c.codeset, xterm, true)), c.dump);
    }
}

}  // namespace
