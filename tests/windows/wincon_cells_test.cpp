// The console display's pure part: attributes, glyphs, changed cells, the
// cursor, and the rows left for the user's screen.
#include "wincon/wincon_cells.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pc/look.h"

namespace {

using namespace pc;
using namespace wincon;

// Mode 3 keeps foreground, background and brightness and clears only bit 7, the blink bit: 0x9E
// (blinking yellow on blue) becomes 0x1E, and 0xFF becomes 0x7F.
TEST(ConsoleAttribute, ColourIsThePcAttributeWithoutBlink) {
    struct Case {
        uint8_t pc;
        uint16_t console;
    };
    for (Case c : {Case{0x07, 0x07}, Case{0x1F, 0x1F}, Case{0x4E, 0x4E}, Case{0x70, 0x70},
                   Case{0x00, 0x00}, Case{0x9E, 0x1E}, Case{0xFF, 0x7F}, Case{0x8F, 0x0F}}) {
        EXPECT_EQ(console_attribute(c.pc, 3), c.console) << std::hex << int(c.pc);
    }
}

// In mode 7 the pairs fall into groups: 0x00, 0x08 and 0x88 show nothing, 0x70 and 0xF0 are
// reverse video, and 0x01 and 0x09 are underlined. The rest lose their background and keep only
// normal or bright, so 0x17 gives 0x07 and 0x1F, with bit 3 set, gives 0x0F.
TEST(ConsoleAttribute, MonochromeShowsAttributesAsTheMonoAdapter) {
    struct Case {
        uint8_t pc;
        uint16_t console;
    };
    // The value of Windows's COMMON_LVB_UNDERSCORE, the attribute bit that underlines a console
    // cell.
    const uint16_t underline = 0x8000;
    for (Case c : {Case{0x00, 0x00}, Case{0x08, 0x00}, Case{0x88, 0x00}, Case{0x70, 0x70},
                   Case{0xF0, 0x70}, Case{0x07, 0x07}, Case{0x0F, 0x0F}, Case{0x01, 0x07 | underline},
                   Case{0x09, 0x0F | underline}, Case{0x1F, 0x0F}, Case{0x17, 0x07}}) {
        EXPECT_EQ(console_attribute(c.pc, 7), c.console) << std::hex << int(c.pc);
    }
}

// The pair loop starts at 1 because byte 0 shares its space with byte 0x20; 0xFF stays distinct as
// the no-break space.
TEST(ConsoleGlyph, EveryByteIsItsCodePage437Character) {
    EXPECT_EQ(console_glyph(0x00), L' ');
    EXPECT_EQ(console_glyph('A'), L'A');
    EXPECT_EQ(console_glyph(0x01), L'\u263A');
    EXPECT_EQ(console_glyph(0x1F), L'\u25BC');
    EXPECT_EQ(console_glyph(0x7F), L'\u2302');
    EXPECT_EQ(console_glyph(0x82), L'\u00E9');
    EXPECT_EQ(console_glyph(0xB3), L'\u2502');
    EXPECT_EQ(console_glyph(0xC9), L'\u2554');
    EXPECT_EQ(console_glyph(0xDB), L'\u2588');
    EXPECT_EQ(console_glyph(0xFF), L'\u00A0');
    // One UTF-16 unit per byte, and no two bytes alike but for the blanks.
    for (int a = 1; a < 256; ++a)
        for (int b = a + 1; b < 256; ++b)
            ASSERT_NE(console_glyph(static_cast<uint8_t>(a)), console_glyph(static_cast<uint8_t>(b))) << a << " " << b;
}

// Character and attribute bytes alternate, hence the step of 2. Spaces in 0x07 are also what
// is_power_on_screen accepts, which VisibleRows relies on.
std::vector<uint8_t> blank_image() {
    std::vector<uint8_t> image(SCREEN_BYTES);
    for (int i = 0; i < SCREEN_BYTES; i += 2) {
        image[i] = ' ';
        image[i + 1] = 0x07;
    }
    return image;
}

// Row 2, column 3 starts at byte (2 * 80 + 3) * 2 = 326, with its attribute at 327. Nothing is
// clipped: text past column 79 runs into the next row, and the caller must keep it inside the
// image.
void put(std::vector<uint8_t>& image, int row, int col, const char* text, uint8_t attr) {
    for (size_t i = 0; text[i]; ++i) {
        image[(row * SCREEN_COLS + col + i) * 2] = static_cast<uint8_t>(text[i]);
        image[(row * SCREEN_COLS + col + i) * 2 + 1] = attr;
    }
}

TEST(ImageCells, CellsFollowTheImageRowByRow) {
    auto image = blank_image();
    put(image, 0, 0, "\xC9", 0x1F);
    // The last cell, index 24 * 80 + 79 = 1999, so a conversion that stops one short is caught.
    put(image, 24, 79, "\x01", 0x4E);
    Cell cells[CELLS];
    image_cells(image.data(), 3, cells);
    EXPECT_EQ(cells[0], (Cell{L'\u2554', 0x1F}));
    EXPECT_EQ(cells[1], (Cell{L' ', 0x07}));
    EXPECT_EQ(cells[CELLS - 1], (Cell{L'\u263A', 0x4E}));
}

TEST(ChangedSpans, OneStretchPerChangedRowFromFirstToLastChange) {
    Cell a[CELLS], b[CELLS];
    for (int i = 0; i < CELLS; ++i) a[i] = b[i] = Cell{L' ', 7};
    EXPECT_TRUE(changed_spans(a, b).empty());
    b[5].ch = L'x';
    // An attribute change alone counts. Row 0 then has changes at columns 5 and 10, and the single
    // span also covers the unchanged cells between them.
    b[10].attr = 0x1F;
    b[CELLS - 1].ch = L'y';
    // Set after the last row's change, yet expected before it: spans come in row order. Both ends
    // are inclusive, so this one-cell change has left and right 0.
    b[3 * SCREEN_COLS].ch = L'z';
    auto spans = changed_spans(a, b);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].row, 0);
    EXPECT_EQ(spans[0].left, 5);
    EXPECT_EQ(spans[0].right, 10);
    EXPECT_EQ(spans[1].row, 3);
    EXPECT_EQ(spans[1].left, 0);
    EXPECT_EQ(spans[1].right, 0);
    EXPECT_EQ(spans[2].row, 24);
    EXPECT_EQ(spans[2].left, 79);
    EXPECT_EQ(spans[2].right, 79);
}

// The arguments are the first and last scan lines of an eight-line cell: 6 to 7 is 2/8, or 25, and
// 7 to 7 is 12.5 cut to 12. A start below the end line gives the full cell.
TEST(CursorPercent, ShapeLinesAsAShareOfTheCell) {
    EXPECT_EQ(cursor_percent(6, 7), 25);
    EXPECT_EQ(cursor_percent(0, 7), 100);
    EXPECT_EQ(cursor_percent(7, 7), 12);
    EXPECT_EQ(cursor_percent(4, 7), 50);
    EXPECT_EQ(cursor_percent(7, 0), 100);
}

TEST(VisibleRows, RowsDownToTheLastShowingOneEachTrimmed) {
    auto image = blank_image();
    EXPECT_TRUE(is_power_on_screen(image.data()));
    EXPECT_TRUE(visible_rows(image.data(), 3).empty());
    put(image, 0, 0, "Done", 0x0E);
    put(image, 2, 3, "  ", 0x10);  // blanks on blue show
    put(image, 5, 0, " ", 0x00);   // a blank on black does not
    EXPECT_FALSE(is_power_on_screen(image.data()));
    auto rows = visible_rows(image.data(), 3);
    // Row 5 holds only a blank on black, so the list ends at row 2. Row 1 shows nothing but keeps
    // its place as an empty entry.
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(rows[0].size(), 4u);
    EXPECT_EQ(rows[0][0], (Cell{L'D', 0x0E}));
    EXPECT_TRUE(rows[1].empty());
    // Only the right side is trimmed: three leading blanks plus the two blue ones make five cells.
    ASSERT_EQ(rows[2].size(), 5u);
    EXPECT_EQ(rows[2][4], (Cell{L' ', 0x10}));
}

}  // namespace
