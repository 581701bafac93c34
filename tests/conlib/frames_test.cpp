// Framed boxes: the frame styles drawn into the image, titled boxes and the
// window they open.
#include <gtest/gtest.h>

#include <string>

#include "libstate.h"
#include "pc/cp437.h"
#include "test_console.h"

using namespace libtest;

namespace {

// Draws boxes on a headless PC and reads the result back cell by cell from the video image. Each
// test begins with fresh_pc, which resets the library's globals, so a frame style has to be set
// after it. Expected rows are written with Unicode box characters and turned by bytes into the
// code page 437 bytes the image holds; cells, ch and attr read the screen with columns and rows
// counted from 1.
std::string bytes(std::u8string_view s) { return cp437_at_run_time(s).value().str(); }

TEST(Frames, BoxwindowExampleGeometry) {
    fresh_pc();
    scribble(0x05);
    FRAMESTYLE = 4;
    pc::set_text_attr(0x1F);
    // The corners name the inside, columns 29 to 49 of row 12, and the frame goes one cell outside
    // it: columns 28 to 50, rows 11 to 13. On the top row the corner, six edges and a bracket take
    // 28 to 35, the title with its two spaces 36 to 42, and the mirrored rest 43 to 50.
    BOXWINDOW(29, 12, 49, 12, 0x0C, "Abort", 0x8C);

    EXPECT_EQ(cells(11, 28, 50), bytes(u8"╒══════]") + " Abort " + bytes(u8"[══════╕"));
    EXPECT_EQ(cells(13, 28, 50), bytes(u8"╘═════════════════════╛"));
    EXPECT_EQ(ch(28, 12), 0xB3);
    EXPECT_EQ(ch(50, 12), 0xB3);
    EXPECT_EQ(cells(12, 29, 49), std::string(21, ' ')) << "inside cleared";
    for (int c = 29; c <= 49; ++c) ASSERT_EQ(attr(c, 12), 0x1F) << "cleared in the caller's attribute";
    // Title block: brackets in the frame attribute, the title in its own.
    EXPECT_EQ(attr(35, 11), 0x0C);
    for (int c = 36; c <= 42; ++c) EXPECT_EQ(attr(c, 11), 0x8C) << c;
    EXPECT_EQ(attr(43, 11), 0x0C);
    EXPECT_EQ(attr(28, 11), 0x0C);
    // Cells around the frame are untouched.
    EXPECT_EQ(ch(27, 12), 'A' + (11 * 80 + 26 + 5) % 26);
    // Recomputes scribble's pattern: 11 rows of 80 cells, 50 cells before column 51 and the seed 5
    // make 935, and 935 % 26 is 25, so a Z.
    EXPECT_EQ(ch(51, 12), 'A' + (11 * 80 + 50 + 5) % 26);

    EXPECT_TRUE(testconsole::window_is(29, 12, 49, 12));
    EXPECT_EQ(cursor_col(), 29);
    EXPECT_EQ(cursor_row(), 12);
    EXPECT_EQ(pc::text_attr(), 0x1F);
}

TEST(Frames, EmptyTitleAndTheSmallestBox) {
    fresh_pc();
    FRAMESTYLE = 1;
    BOXWINDOW(40, 10, 40, 10, 0x07, "", 0x70);
    EXPECT_EQ(cells(9, 39, 41), bytes(u8"┌─┐"));
    EXPECT_EQ(cells(10, 39, 41), bytes(u8"│ │"));
    EXPECT_EQ(cells(11, 39, 41), bytes(u8"└─┘"));
    EXPECT_EQ(cursor_col(), 40);
    EXPECT_EQ(cursor_row(), 10);
}

TEST(Frames, EveryStyleDrawsItsCornersEdgesAndSides) {
    struct Case {
        int style;
        std::u8string top, mid, bottom;
    } cases[] = {
        {1, u8"┌──┐", u8"│  │", u8"└──┘"},
        {2, u8"╔══╗", u8"║  ║", u8"╚══╝"},
        {3, u8"╓──╖", u8"║  ║", u8"╙──╜"},
        {4, u8"╒══╕", u8"│  │", u8"╘══╛"},
        {5, u8"▄▄▄▄", u8"█  █", u8"▀▀▀▀"},
    };
    for (const Case& c : cases) {
        fresh_pc();
        FRAMEREC f{4, 2, 7, 5, 0x3A, static_cast<uint8_t>(c.style), FRAMECHARS};  // columns 5-8, rows 3-6
        DRAWFRAME(f);
        EXPECT_EQ(cells(3, 5, 8), bytes(c.top)) << "style " << c.style;
        EXPECT_EQ(cells(4, 5, 8), bytes(c.mid)) << "style " << c.style;
        EXPECT_EQ(cells(5, 5, 8), bytes(c.mid)) << "style " << c.style;
        EXPECT_EQ(cells(6, 5, 8), bytes(c.bottom)) << "style " << c.style;
        EXPECT_EQ(attr(5, 3), 0x3A);
        EXPECT_EQ(attr(6, 4), 0x07) << "inside untouched";
    }
}

TEST(Frames, DrawframeLeavesCursorShapeWindowAndAttributeAsTheyWere) {
    for (int mode : {3, 7}) {
        fresh_pc(mode);
        pc::window(10, 5, 40, 12);
        pc::goto_xy(3, 2);
        pc::set_text_attr(0x2E);
        pc::bios_set_cursor_shape(6, 7);
        // The frame spans the whole screen while the window covers only columns 10 to 40, so
        // corners at (1, 1) and (80, 25) show that the drawing is not clipped to the window.
        FRAMEREC f{0, 0, 79, 24, 0x0F, 2, FRAMECHARS};
        DRAWFRAME(f);
        EXPECT_EQ(ch(1, 1), 0xC9) << "mode " << mode << ": drawn into the current adapter's image";
        EXPECT_EQ(ch(80, 25), 0xBC);
        EXPECT_EQ(pc::video_state().cursor_start, 6);
        EXPECT_EQ(pc::video_state().cursor_end, 7);
        EXPECT_EQ(pc::where_x(), 3);
        EXPECT_EQ(pc::where_y(), 2);
        EXPECT_EQ(pc::text_attr(), 0x2E);
        int l, t, r, b;
        pc::window_corners(l, t, r, b);
        EXPECT_EQ(l, 10);
        EXPECT_EQ(b, 12);
    }
}

}  // namespace
