#include "term_style.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "video.h"

using pc::CellStyle;
using pc::Palette;

namespace {

CellStyle colour(int fg, int bg, bool bold = false, bool blink = false) {
    CellStyle s;
    s.fg = static_cast<int8_t>(fg);
    s.bg = static_cast<int8_t>(bg);
    s.bold = bold;
    s.blink = blink;
    return s;
}

CellStyle mono(bool bold, bool underline, bool reverse, bool blink, bool invisible = false) {
    CellStyle s;
    s.bold = bold;
    s.underline = underline;
    s.reverse = reverse;
    s.blink = blink;
    s.invisible = invisible;
    return s;
}

TEST(TermStyle, PcColoursMapToAnsiOrder) {
    // PC: black blue green cyan red magenta brown grey; ANSI: black red green
    // yellow blue magenta cyan white.
    const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int c = 0; c < 16; ++c) EXPECT_EQ(pc::pc_to_ansi(c), expected[c]) << "PC colour " << c;
}

TEST(TermStyle, ColourAttributes) {
    struct Case {
        uint8_t attr;
        Palette palette;
        CellStyle style;
    } cases[] = {
        {0x07, Palette::Colors16, colour(7, 0)},
        {0x1B, Palette::Colors16, colour(14, 4)},         // light cyan on blue
        {0x4E, Palette::Colors16, colour(11, 1)},         // yellow on red
        {0x9F, Palette::Colors16, colour(15, 4, false, true)},
        {0xF0, Palette::Colors16, colour(0, 7, false, true)},  // bit 7 blinks, bg stays 0-7
        {0x1B, Palette::Colors8, colour(6, 4, true)},     // bright foreground: bold
        {0x08, Palette::Colors8, colour(0, 0, true)},
        {0x17, Palette::Colors8, colour(7, 4)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::sgr(pc::cell_style(c.attr, c.palette)), pc::sgr(c.style)) << "attr " << int(c.attr);
}

TEST(TermStyle, MonochromeAdapterAttributes) {
    struct Case {
        uint8_t attr;
        CellStyle style;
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
        CellStyle got = pc::cell_style(c.attr, Palette::Mono);
        EXPECT_TRUE(got == c.style) << "attr 0x" << std::hex << int(c.attr) << ": " << pc::sgr(got);
        EXPECT_EQ(got.fg, -1);
        EXPECT_EQ(got.bg, -1);
    }
}

TEST(TermStyle, SgrSetsTheWholeState) {
    EXPECT_EQ(pc::sgr(colour(7, 0)), "\x1B[0;37;40m");
    EXPECT_EQ(pc::sgr(colour(14, 4)), "\x1B[0;96;44m");
    EXPECT_EQ(pc::sgr(colour(6, 4, true, true)), "\x1B[0;1;5;36;44m");
    EXPECT_EQ(pc::sgr(mono(false, true, false, false)), "\x1B[0;4m");
    EXPECT_EQ(pc::sgr(mono(false, false, true, false)), "\x1B[0;7m");
}

TEST(TermStyle, PcCursorIsSeenUnlessOffOrOnACellSolidInItsColour) {
    const struct {
        uint8_t start, ch, attr;
        bool seen;
    } CASES[] = {
        {6, 'A', 0x07, true},     // the normal cursor on text
        {6, ' ', 0x07, true},     // on a blank: grey on black
        {0x20, 'A', 0x07, false}, // shape off
        {0x26, ' ', 0x1F, false}, // shape off, whatever the start line
        {6, 0xDB, 0x70, false},   // the parked cursor: a black block
        {6, 0xDB, 0x1E, false},   // any full block shows in its foreground
        {6, ' ', 0x77, false},    // a blank in its own foreground colour
        {6, 0x00, 0x00, false},
        {6, 0xFF, 0x11, false},
        {6, ' ', 0xF7, false},    // the blink bit is not the background
        {6, ' ', 0x7F, true},     // bright white on grey differs
        {6, 0xB2, 0x77, true},    // a shaded block is not solid
        {0, 0xDC, 0x70, true},    // nor a half block
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(testing::Message() << "start " << int(c.start) << " byte " << int(c.ch) << " attr " << int(c.attr));
        EXPECT_EQ(pc::pc_cursor_seen(c.start, c.ch, c.attr), c.seen);
    }
}

TEST(TermStyle, TooSmallNotice) {
    EXPECT_EQ(pc::too_small_notice(30, 20), "Terminal too small: 40 x 12 needed, 30 x 20 now");
    EXPECT_EQ(pc::too_small_notice(120, 11), "Terminal too small: 40 x 12 needed, 120 x 11 now");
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
    EXPECT_EQ(pc::screen_dump(s.image, Palette::Colors16, "\n"), "");
    s.put(80, 25, "x", 0x07);
    EXPECT_FALSE(pc::is_power_on_screen(s.image));
    // Blanks in another attribute differ from power-on, but only cells that
    // show something are printed.
    Screen black;
    black.put(1, 1, std::string(80, ' '), 0x00);
    EXPECT_FALSE(pc::is_power_on_screen(black.image));
    EXPECT_EQ(pc::screen_dump(black.image, Palette::Colors16, "\n"), "");
}

TEST(TermStyle, DumpPrintsRowsDownToTheLastThatShows) {
    Screen s;
    s.put(1, 1, "* Obtaining", 0x0E);
    s.put(13, 1, "\xAF\xCD", 0x0E);
    s.put(3, 3, "done", 0x07);
    std::string dump = pc::screen_dump(s.image, Palette::Colors16, "\r\n");
    EXPECT_EQ(dump,
              "\x1B[0;93;40m* Obtaining\x1B[0;37;40m \x1B[0;93;40m\xC2\xBB\xE2\x95\x90\x1B[0m\r\n"
              "\r\n"
              "\x1B[0;37;40m  done\x1B[0m\r\n");
}

TEST(TermStyle, DumpKeepsVisibleBlanksAndMonochromeLooks) {
    Screen s;
    s.put(1, 1, "   ", 0x70);  // reverse blanks show
    s.put(1, 2, "ab", 0x01);   // underlined on a monochrome screen
    s.put(3, 2, "   ", 0x01);  // underlined blanks show too
    std::string dump = pc::screen_dump(s.image, Palette::Mono, "\n");
    EXPECT_EQ(dump, "\x1B[0;7m   \x1B[0m\n\x1B[0;4mab   \x1B[0m\n");
    // In colour, a blue background shows; the same blanks on black do not.
    Screen c;
    c.put(1, 1, "  ", 0x10);
    c.put(3, 1, "  ", 0x0F);
    EXPECT_EQ(pc::screen_dump(c.image, Palette::Colors8, "\n"), "\x1B[0;30;44m  \x1B[0m\n");
}

TEST(TermStyle, Cp437TextToUtf8) {
    EXPECT_EQ(pc::cp437_to_utf8("Runtime error 002 at open LUMEDA.TXT."), "Runtime error 002 at open LUMEDA.TXT.");
    EXPECT_EQ(pc::cp437_to_utf8("\xAE\xAF\xCD\x01\x7F"), "\xC2\xAB\xC2\xBB\xE2\x95\x90\xE2\x98\xBA\xE2\x8C\x82");
}

// The exit dump in the locale's encoding: letters of the locale, lines
// through xterm's line-drawing set (off again at each row's end), the full
// block a reversed blank, the rest in ASCII.
TEST(TermStyle, DumpSendsGlyphsInTheLocalesEncoding) {
    const pc::LineDrawing xterm{"``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1B(0", "\x1B(B", ""};
    Screen s;
    s.put(1, 1, "\xC9\xCD\xBB \x82\xDB", 0x07);  // ╔═╗ é█
    s.put(1, 2, "\xBA\x01", 0x1E);               // ║☺
    struct Case {
        const char* codeset;
        std::string dump;
    } cases[] = {
        {"ISO-8859-1",
         "\x1B[0;37;40m\x1B(0lqk \x1B(B\xE9\x1B[0;7;37;40m \x1B[0m\n"
         "\x1B[0;93;44m\x1B(0x\x1B(Bo\x1B[0m\n"},
        {"ANSI_X3.4-1968",
         "\x1B[0;37;40m\x1B(0lqk \x1B(Be\x1B[0;7;37;40m \x1B[0m\n"
         "\x1B[0;93;44m\x1B(0x\x1B(Bo\x1B[0m\n"},
        {"UTF-8", "\x1B[0;37;40m╔═╗ é█\x1B[0m\n\x1B[0;93;44m║☺\x1B[0m\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codeset);
        EXPECT_EQ(pc::screen_dump(s.image, Palette::Colors16, "\n", pc::GlyphSet(c.codeset, xterm, true)), c.dump);
    }
    // In monochrome the block is a reversed blank as well.
    EXPECT_EQ(pc::screen_dump(s.image, Palette::Mono, "\n", pc::GlyphSet("ISO-8859-1", xterm, true)),
              "\x1B[0m\x1B(0lqk \x1B(B\xE9\x1B[0;7m \x1B[0m\n\x1B[0;1m\x1B(0x\x1B(Bo\x1B[0m\n");
}

}  // namespace
