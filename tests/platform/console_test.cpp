// The console unit on the headless PC: windows, wrapping, scrolling,
// control bytes, line insert and delete.
#include <gtest/gtest.h>

#include <array>

#include "headless/headless.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "rt/power_on.h"

using namespace pc;

namespace {

// Drives the text console through its public calls and then checks the result in the screen image,
// the cursor and the bell count. SetUp powers the headless machine on before each test, because
// window, attribute, cursor and queued keys are state shared by the calls. Tests that check what
// stays untouched first fill the screen with dots, then open a smaller window and set another
// attribute, so a stray write shows up. where_x and where_y count from the window's corner, while
// ch, cur_col and cur_row count from the screen's, all starting at 1. Input tests queue their keys
// before they call read_line or read_key.
class Console : public ::testing::Test {
protected:
    void SetUp() override { rt::power_on_headless(); }

    // Fills the whole screen with a marker glyph in attribute 0x1E.
    static void fill_screen(uint8_t glyph) {
        // Leaves the full-screen window and attribute 0x1E in force, so a test must choose its own
        // window and attribute after this call.
        window(1, 1, 80, 25);
        set_text_attr(0x1E);
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c) {
                // Stores straight into video memory, since writing the last cell through the
                // console would scroll the screen. A row is 160 bytes, two per cell: column 10 of
                // row 5 starts at 4 * 160 + 9 * 2 = 658.
                uint8_t* p = video_memory() + (r - 1) * 160 + (c - 1) * 2;
                p[0] = glyph;
                p[1] = 0x1E;
            }
    }
    static uint8_t ch(int col, int row) { return video_state().image[(row - 1) * 160 + (col - 1) * 2]; }
    // The stored cursor counts from 0 on the whole screen; adding 1 makes it comparable with the
    // arguments of window().
    static int cur_col() { return video_state().cursor_col + 1; }
    static int cur_row() { return video_state().cursor_row + 1; }
};

TEST_F(Console, PowerOnScreenIsBlankInAttribute7WithCursorHome) {
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            ASSERT_EQ(ch(c, r), ' ');
            ASSERT_EQ(headless::headless_attr(c, r), 7);
        }
    EXPECT_EQ(where_x(), 1);
    EXPECT_EQ(where_y(), 1);
}

TEST_F(Console, WindowOpensWithCursorAtTopLeftAndReportsCorners) {
    window(10, 5, 40, 12);
    EXPECT_EQ(cur_col(), 10);
    EXPECT_EQ(cur_row(), 5);
    int l, t, r, b;
    window_corners(l, t, r, b);
    // The extra parentheses keep the macro from splitting the arrays at their commas.
    EXPECT_EQ((std::array{l, t, r, b}), (std::array{10, 5, 40, 12}));
    window(50, 5, 40, 12);  // crossed corners: ignored
    window_corners(l, t, r, b);
    EXPECT_EQ(l, 10);
}

TEST_F(Console, WriteAcrossRightEdgeWrapsInsideWindowOnly) {
    fill_screen('.');
    window(10, 5, 14, 8);  // five columns wide
    set_text_attr(0x4F);
    write_text("ABCDEFG");
    // Screen column 10 is index 9 of the row text. Seven characters in five columns leave "FG" for
    // the second row and the cursor in window column 3.
    EXPECT_EQ(headless::headless_row_text(5).substr(9, 5), "ABCDE");
    EXPECT_EQ(headless::headless_row_text(6).substr(9, 5), "FG...");
    EXPECT_EQ(ch(15, 5), '.');  // right of the window untouched
    EXPECT_EQ(ch(9, 6), '.');
    EXPECT_EQ(headless::headless_attr(10, 5), 0x4F);
    EXPECT_EQ(where_x(), 3);
    EXPECT_EQ(where_y(), 2);
}

TEST_F(Console, WriteOnLastRowScrollsOnlyTheWindowWithNewRowInCurrentAttribute) {
    fill_screen('.');
    window(10, 5, 14, 7);
    set_text_attr(0x2A);
    write_text("11111222223333344");  // three rows, then one more row starts
    // The window scrolled once: rows 2 and 3 moved up, the new row holds "44".
    EXPECT_EQ(headless::headless_row_text(5).substr(9, 5), "22222");
    EXPECT_EQ(headless::headless_row_text(6).substr(9, 5), "33333");
    EXPECT_EQ(headless::headless_row_text(7).substr(9, 5), "44   ");
    EXPECT_EQ(headless::headless_attr(14, 7), 0x2A);  // blank of the new row, current attribute
    // Nothing outside the window moved.
    EXPECT_EQ(headless::headless_row_text(4), std::string(80, '.'));
    EXPECT_EQ(headless::headless_row_text(8), std::string(80, '.'));
    EXPECT_EQ(ch(9, 5), '.');
    EXPECT_EQ(ch(15, 7), '.');
}

TEST_F(Console, WritingTheBottomRightCellOfTheScreenScrolls) {
    goto_xy(80, 25);
    write_char('X');
    // The X is already in row 24 after this single write: the scroll comes with the character that
    // fills the corner, not with the next one.
    EXPECT_EQ(ch(80, 24), 'X');
    EXPECT_EQ(where_x(), 1);
    EXPECT_EQ(where_y(), 25);
}

TEST_F(Console, ControlBytesActAsControls) {
    struct Case {
        const char* text;
        const char* row1;
        const char* row2;
        int x, y, bells;
    };
    // x and y are the cursor afterwards, in window coordinates. After "AB" the cursor is in column
    // 3; LF keeps that column, so C lands there in row 2 and x becomes 4. The bell text is split
    // in two literals because B is a hex digit and would otherwise join the escape.
    const Case cases[] = {
        {"AB\bC", "AC   ", "     ", 3, 1, 0},   // backspace moves left
        {"\bA", "A    ", "     ", 2, 1, 0},      // not past the left edge
        {"AB\nC", "AB   ", "  C  ", 4, 2, 0},   // LF: down only
        {"ABC\rD", "DBC  ", "     ", 2, 1, 0},  // CR: back to the left column
        {"A\x07" "B", "AB   ", "     ", 3, 1, 1},  // bell rings, no glyph
        {"\x01\x1A\x7F", "\x01\x1A\x7F  ", "     ", 4, 1, 0},  // other controls are glyphs
    };
    for (const Case& k : cases) {
        // SetUp covers only the first case; each further one needs a blank screen and a bell count
        // of 0 again.
        rt::power_on_headless();
        window(1, 1, 5, 2);
        write_text(k.text);
        SCOPED_TRACE(k.text);
        EXPECT_EQ(headless::headless_row_text(1).substr(0, 5), k.row1);
        EXPECT_EQ(headless::headless_row_text(2).substr(0, 5), k.row2);
        EXPECT_EQ(where_x(), k.x);
        EXPECT_EQ(where_y(), k.y);
        EXPECT_EQ(headless::headless_bell_count(), k.bells);
    }
}

TEST_F(Console, LineEndGoesToColumnOneOfNextRowAndScrollsAtBottom) {
    window(3, 3, 8, 4);
    write_text("ab");
    write_line_end();
    EXPECT_EQ(where_x(), 1);
    EXPECT_EQ(where_y(), 2);
    write_text("cd");
    write_line_end();
    EXPECT_EQ(where_y(), 2);
    // The window has two rows, so the second line end scrolls "ab" out and moves "cd" up to screen
    // row 3.
    EXPECT_EQ(headless::headless_row_text(3).substr(2, 6), "cd    ");
}

TEST_F(Console, CursorMovesOutsideWindowAreIgnored) {
    window(10, 5, 20, 10);
    goto_xy(3, 2);
    EXPECT_EQ(where_x(), 3);
    EXPECT_EQ(where_y(), 2);
    // The window is 11 columns by 6 rows, so 0, 12 and 7 lie just past its edges. Starting from
    // (3, 2) tells an ignored move from one clamped to an edge or sent home.
    for (auto [x, y] : {std::pair{0, 1}, {12, 1}, {1, 0}, {1, 7}, {-1, -1}}) {
        goto_xy(x, y);
        EXPECT_EQ(where_x(), 3);
        EXPECT_EQ(where_y(), 2);
    }
    goto_xy(11, 6);  // the bottom-right cell is inside
    EXPECT_EQ(cur_col(), 20);
    EXPECT_EQ(cur_row(), 10);
}

TEST_F(Console, ClearWindowFillsOnlyTheWindowInCurrentAttribute) {
    fill_screen('.');
    window(2, 2, 4, 3);
    set_text_attr(0x70);
    // Moves the cursor off the corner so that the checks below prove clear_window brings it home.
    goto_xy(2, 2);
    clear_window();
    EXPECT_EQ(headless::headless_row_text(2).substr(0, 5), ".   .");
    EXPECT_EQ(headless::headless_row_text(4).substr(0, 5), ".....");
    EXPECT_EQ(headless::headless_attr(3, 3), 0x70);
    EXPECT_EQ(where_x(), 1);
    EXPECT_EQ(where_y(), 1);
}

TEST_F(Console, InsertAndDeleteLineMoveOnlyTheWindowRows) {
    fill_screen('.');
    window(1, 1, 80, 25);
    for (int r = 1; r <= 25; ++r) {
        goto_xy(1, r);
        // Marks the rows A to Y in column 1. Even row 25 does not scroll, because its last column
        // is not written.
        write_char(static_cast<uint8_t>('A' + r - 1));
    }
    window(1, 3, 40, 6);  // rows 3..6, left half
    set_text_attr(0x17);
    goto_xy(1, 2);        // screen row 4
    // Window rows C, D, E, F become C, blank, D, E.
    insert_line();
    EXPECT_EQ(ch(1, 3), 'C');
    EXPECT_EQ(ch(1, 4), ' ');
    EXPECT_EQ(headless::headless_attr(40, 4), 0x17);
    EXPECT_EQ(ch(41, 4), '.');  // right of the window unchanged
    EXPECT_EQ(ch(1, 5), 'D');
    EXPECT_EQ(ch(1, 6), 'E');  // F dropped out at the window's bottom
    EXPECT_EQ(ch(1, 7), 'G');  // below the window unchanged
    goto_xy(1, 1);             // screen row 3
    // Removes C, so blank, D, E move up one row and a new blank row enters at screen row 6. The
    // blank now in row 3 is the one inserted before.
    delete_line();
    EXPECT_EQ(ch(1, 3), ' ');
    EXPECT_EQ(ch(1, 4), 'D');
    EXPECT_EQ(ch(1, 5), 'E');
    EXPECT_EQ(ch(1, 6), ' ');
    EXPECT_EQ(headless::headless_attr(1, 6), 0x17);
    EXPECT_EQ(ch(1, 2), 'B');
    EXPECT_EQ(ch(1, 7), 'G');
}

TEST_F(Console, ReadLineEchoesEditsAndKeepsCapacity) {
    headless::headless_push_text("helxo");
    // The two backspaces take away "o" and "x", leaving "hel"; "lo" then completes "hello".
    headless::headless_push_key({8, 0x0E});
    headless::headless_push_key({8, 0x0E});
    headless::headless_push_scan(scan::LEFT);  // extended keys do nothing here
    headless::headless_push_text("lo\r");
    window(1, 1, 80, 25);
    write_text("> ");
    uint8_t buf[4];
    // The capacity limits only what is stored: all five letters are echoed, but four are returned.
    int n = read_line(buf, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "hell");
    EXPECT_EQ(headless::headless_row_text(1).substr(0, 10), "> hello   ");
    EXPECT_EQ(where_x(), 1);
    EXPECT_EQ(where_y(), 2);
}

TEST_F(Console, ReadLineCtrlCEchoesTheBreakAndStopsTheProgram) {
    // Split after the escape because c is a hex digit and would be read as part of it.
    headless::headless_push_text("ab\x03" "cd\r");
    window(1, 1, 80, 25);
    write_text("> ");
    uint8_t buf[8];
    try {
        read_line(buf, 8);
        // Without this a read_line that returned normally would skip the catch block and its exit
        // code check.
        ADD_FAILURE() << "read_line returned after Ctrl-C";
    } catch (const ProgramHalted& h) {
        EXPECT_EQ(h.exit_code, BREAK_EXIT_CODE);
    }
    EXPECT_EQ(BREAK_EXIT_CODE, 255);
    EXPECT_EQ(headless::headless_row_text(1).substr(0, 8), "> ab^C  ");
    EXPECT_EQ(where_y(), 2) << "the echo ends its line";
}

// The console only reports the break; what it means is the handler's
// choice. One that returns lets the input start over on the next line.
TEST_F(Console, ReadLineReportsTheBreakToItsHandlerAndStartsOverWhenItReturns) {
    // Static so that the handler can count without a capture; it is set to 0 separately because a
    // static keeps its value if the test runs again.
    static int breaks;
    breaks = 0;
    set_break_handler([] { ++breaks; });
    headless::headless_push_text("ab\x03" "cd\r");
    window(1, 1, 80, 25);
    uint8_t buf[8];
    // One call spans both attempts: "ab" stays on the screen but is dropped from the result.
    int n = read_line(buf, 8);
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "cd");
    EXPECT_EQ(headless::headless_row_text(1).substr(0, 6), "ab^C  ");
    EXPECT_EQ(headless::headless_row_text(2).substr(0, 4), "cd  ");
}

TEST_F(Console, KeyboardDeliversExtendedKeysAsZeroThenScan) {
    headless::headless_push_scan(scan::F1);
    headless::headless_push_text("a");
    EXPECT_TRUE(key_pressed());
    EXPECT_EQ(read_key(), 0);
    // The scan half still counts as a waiting key after the 0 has been read.
    EXPECT_TRUE(key_pressed());
    EXPECT_EQ(read_key(), 0x3B);
    EXPECT_EQ(read_key(), 'a');
    EXPECT_FALSE(key_pressed());
    // With the queue empty the headless keyboard throws instead of waiting, so a test that reads
    // too many keys ends rather than hangs.
    EXPECT_THROW(read_key(), headless::HeadlessOutOfKeys);
}

}  // namespace
