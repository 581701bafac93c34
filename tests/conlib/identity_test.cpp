// The header banner, the about box and the abort screen.
#include <gtest/gtest.h>

#include <string>

#include "libstate.h"
#include "pc/cp437.h"
#include "strutil.h"
#include "test_console.h"

using namespace libtest;

namespace {

// Checks three screens of the library against exact cells and colours, with the widths worked out
// from the identity texts. SHOWABOUT and ABORTRUN wait for Enter, so a test that wants to look at
// them gives no Enter: the wait runs out of keys, HeadlessOutOfKeys leaves the call, and the
// picture stays in the image to be read. A second call with Enter queued then tests the normal
// end. The fixture powers the PC on anew for each test and keeps the maker's lines from leaking
// between tests.
std::string bytes(std::u8string_view s) { return cp437_at_run_time(s).value().str(); }

// Identity texts of the lengths in the examples: name 10, version 4,
// date 11, maker's name line 20.
void example_identity() {
    PROGNAME = "Menu Maker";
    PROGVER = "5.20";
    PROGDATE = "07 May 1989";
    MAKERLINES[0] = "Example Maker Guild.";
}

// fresh_pc does not reset MAKERLINES, so the fixture saves the three lines before a test and puts
// them back after it. Any other global added to the library needs the same, or a line in fresh_pc.
class Identity : public ::testing::Test {
protected:
    ShortString<50> saved_maker[3];
    void SetUp() override {
        fresh_pc();
        for (int k = 0; k < 3; ++k) saved_maker[k] = MAKERLINES[k];
    }
    void TearDown() override {
        for (int k = 0; k < 3; ++k) MAKERLINES[k] = saved_maker[k];
    }
};

TEST_F(Identity, HeaderBannerExampleGeometryInStyle4) {
    example_identity();
    FRAMESTYLE = 4;
    FRAMECOLOR = 7;
    scribble(0x42);
    SHOWHEADER();

    // Columns 9 to 70, junctions at 22, 33 and 47.
    auto run = [](int n) { return REPLICATE(cp437(u8"═"), static_cast<int16_t>(n)).str(); };
    // Each field is its text with a space on both sides: 10 + 2, 8 + 2 for "Ver 5.20", 11 + 2 and
    // 20 + 2 give 12, 10, 13 and 22. With five uprights that makes 62 cells, columns 9 to 70, and
    // the junctions follow: 9 + 13 = 22, 22 + 11 = 33, 33 + 14 = 47.
    EXPECT_EQ(cells(1, 9, 70), bytes(u8"╒") + run(12) + bytes(u8"╤") + run(10) + bytes(u8"╤") + run(13) +
                                   bytes(u8"╤") + run(22) + bytes(u8"╕"));
    EXPECT_EQ(cells(2, 9, 70), bytes(u8"│ Menu Maker │ Ver 5.20 │ 07 May 1989 │ Example Maker Guild. │"));
    EXPECT_EQ(cells(3, 9, 70), bytes(u8"╘") + run(12) + bytes(u8"╧") + run(10) + bytes(u8"╧") + run(13) +
                                   bytes(u8"╧") + run(22) + bytes(u8"╛"));
    for (int col : {22, 33, 47}) {
        EXPECT_EQ(ch(col, 1), 0xD1) << col;
        EXPECT_EQ(ch(col, 2), 0xB3) << col;
        EXPECT_EQ(ch(col, 3), 0xCF) << col;
    }
    EXPECT_EQ(cells(1, 1, 8), std::string(8, ' '));
    EXPECT_EQ(cells(1, 71, 80), std::string(10, ' '));
    for (int r = 4; r <= 25; ++r) ASSERT_EQ(headless::headless_row_text(r), std::string(80, ' ')) << "row " << r;
    // Colours: frame cells in FRAMECOLOR, field texts in IDCOLOR.
    EXPECT_EQ(attr(9, 1), 7);
    EXPECT_EQ(attr(9, 2), 7);
    EXPECT_EQ(attr(10, 2), 13);
    EXPECT_EQ(attr(11, 2), 13);
    EXPECT_EQ(attr(22, 2), 7);
    EXPECT_EQ(attr(70, 2), 7);
    // Column 69 is the blank before the right side: a field's padding has the field's colour, not
    // the frame's.
    EXPECT_EQ(attr(69, 2), 13);
    EXPECT_EQ(attr(1, 1), 7) << "cleared in BASECOLOR";
    // The caller's next write lands at (1, 4) in BODYCOLOR.
    pc::write_text("next");
    EXPECT_EQ(cells(4, 1, 4), "next");
    EXPECT_EQ(attr(1, 4), 15);
}

TEST_F(Identity, AboutBoxExampleGeometryWaitsAndGivesTheScreenBack) {
    example_identity();
    FRAMESTYLE = 4;
    FRAMECOLOR = 7;
    scribble(0x17);
    pc::window(5, 3, 60, 20);
    pc::goto_xy(4, 6);
    pc::set_text_attr(0x1E);
    std::string before = image();
    uint8_t row, col, start, end;
    pc::bios_read_cursor(row, col, start, end);

    // A letter, a function key and Esc, but no Enter: the wait has to read past all three and then
    // find the queue empty. The exception leaves the box on the screen for the checks below.
    headless::headless_push_text("x");
    headless::headless_push_scan(pc::scan::F1);
    headless::headless_push_key({27, 0});
    EXPECT_THROW(SHOWABOUT(), headless::HeadlessOutOfKeys) << "other keys do not end the wait";

    // B = 55, X = 13, I = 53: columns 13 to 67, rows 8 to 18.
    auto run = [](int n) { return REPLICATE(cp437(u8"═"), static_cast<int16_t>(n)).str(); };
    EXPECT_EQ(cells(8, 13, 67), bytes(u8"╒") + run(53) + bytes(u8"╕"));
    for (int r : {10, 12, 14}) EXPECT_EQ(cells(r, 13, 67), bytes(u8"╞") + run(53) + bytes(u8"╡")) << r;
    EXPECT_EQ(cells(18, 13, 67), bytes(u8"╘") + run(53) + bytes(u8"╛"));
    for (int r : {9, 11, 13, 15, 16, 17}) {
        EXPECT_EQ(ch(13, r), 0xB3) << r;
        EXPECT_EQ(ch(67, r), 0xB3) << r;
    }
    // This row sets the box's width: four marks of 5 cells with their spaces, the name's 10,
    // "Version 5.20" with 12 and the date's 11 make 53 inside, and the two sides make 55.
    EXPECT_EQ(cells(9, 14, 66), bytes(u8" «*» Menu Maker «*» Version 5.20 «*» 07 May 1989 «*» "));
    EXPECT_EQ(attr(14, 9), 13);
    EXPECT_EQ(cells(15, 14, 66), CENTERSTR(MAKERLINES[0], 53).str());
    EXPECT_EQ(cells(16, 14, 66), CENTERSTR(MAKERLINES[1], 53).str());
    EXPECT_EQ(cells(17, 14, 66), CENTERSTR(MAKERLINES[2], 53).str());
    EXPECT_EQ(attr(40, 16), 15);
    EXPECT_NE(cells(11, 14, 66).find("Example Maker Guild."), std::string::npos) << "credit row names the maker";
    EXPECT_EQ(attr(40, 11), 13);
    EXPECT_EQ(cells(13, 14, 66), CENTERSTR(CONTACTLINE(), 53).str());
    EXPECT_EQ(attr(40, 13), 10);
    EXPECT_EQ(attr(13, 13), 7) << "sides in FRAMECOLOR";
    // The image has 160 bytes a row, character then attribute. Row 19 starts at 18 * 160 = 2880,
    // so the character of column 13 is byte 2880 + 24 = 2904.
    for (int c = 13; c <= 67; ++c)
        ASSERT_EQ(ch(c, 19), static_cast<uint8_t>(before[18 * 160 + (c - 1) * 2])) << "row 19 untouched, column " << c;
    // Prompt on row 25, columns 21 to 58; marker at (80, 25).
    EXPECT_EQ(cells(25, 21, 58), bytes(u8"»»══» Press \"ENTER\" to continue. «══««"));
    EXPECT_EQ(cells(25, 1, 20), std::string(20, ' '));
    EXPECT_EQ(attr(21, 25), 0x1B);
    EXPECT_EQ(ch(80, 25), 0xDB);
    EXPECT_EQ(cursor_col(), 80);
    EXPECT_EQ(cursor_row(), 25);

    headless::headless_push_key({13, 0});
    // The interrupted call holds one level; a fresh box on top of it then
    // returns on Enter and gives back exactly the screen it found.
    std::string with_box = image();
    SHOWABOUT();
    EXPECT_TRUE(image() == with_box);
    // Only the second call gave its level back. The first was left by the exception before it
    // could restore, so its level still counts.
    EXPECT_EQ(SCREENDEPTH, 1);
}

TEST_F(Identity, AboutBoxOnEnterRestoresScreenWindowCursorAndAttribute) {
    scribble(0x29);
    pc::window(5, 3, 60, 20);
    pc::goto_xy(4, 6);
    pc::set_text_attr(0x1E);
    std::string before = image();
    headless::headless_push_key({0, pc::scan::F1});
    headless::headless_push_key({13, 0});
    SHOWABOUT();
    // Both keys are gone, so F1 was read and ignored; it neither ended the wait nor stayed in the
    // queue for the caller.
    EXPECT_EQ(headless::headless_keys_left(), 0);
    EXPECT_TRUE(image() == before);
    EXPECT_TRUE(testconsole::window_is(5, 3, 60, 20));
    EXPECT_EQ(pc::where_x(), 4);
    EXPECT_EQ(pc::where_y(), 6);
    EXPECT_EQ(pc::text_attr(), 0x1E);
    EXPECT_EQ(SCREENDEPTH, 0);
}

TEST_F(Identity, AboutBoxGrowsOneRowForTheExtraLine) {
    struct Case {
        std::string extra;
        int bottom_row;
    } cases[] = {{"", 18}, {"Licensed to the Hallowmere office", 19}};
    for (const Case& c : cases) {
        fresh_pc();
        EXTRALINE = s255(c.extra);
        // With no key queued the call ends in the exception and the box can be measured. fresh_pc
        // at the top of the loop drops the level this leaves open and empties EXTRALINE again.
        EXPECT_THROW(SHOWABOUT(), headless::HeadlessOutOfKeys);
        // TAMBRIL 2.00 07 Mar 1989: B = 52, X = 14.
        EXPECT_EQ(ch(14, c.bottom_row), 0xC8) << "bottom-left corner, style 2";
        EXPECT_EQ(ch(14, c.bottom_row - 1), 0xBA);
        EXPECT_EQ(ch(14, c.bottom_row + 1), ' ');
        if (!c.extra.empty()) {
            EXPECT_EQ(cells(18, 15, 64), CENTERSTR(s255(c.extra), 50).str());
        }
    }
}

TEST_F(Identity, AbortrunExampleBoxProgramRowPromptAndExit) {
    FRAMESTYLE = 4;
    PROGNAME = "Quilmarn Upgrade";
    PROGVER = "5.20";
    PROGDATE = "07 May 1989";
    pc::set_text_attr(0x07);
    // The first call has no keys and leaves the abort screen standing for the checks; the second,
    // further down, gets its Enter and runs to the halt.
    EXPECT_THROW(ABORTRUN("Nothing Done!"), headless::HeadlessOutOfKeys);

    EXPECT_EQ(cells(11, 28, 50), bytes(u8"╒══════] Abort [══════╕"));
    // The inside is the 7 cells of the arrow with its spaces, the message's 13 and one blank, 21
    // in all, so the frame takes 23 columns, 28 to 50.
    EXPECT_EQ(cells(12, 28, 50), bytes(u8"│ »»══» Nothing Done! │"));
    EXPECT_EQ(cells(13, 28, 50), bytes(u8"╘═════════════════════╛"));
    EXPECT_EQ(attr(28, 11), 12);
    EXPECT_EQ(attr(38, 11), 12 | 0x80) << "title blinks";
    EXPECT_EQ(attr(30, 12), 15) << "message in BODYCOLOR";
    EXPECT_EQ(attr(49, 12), 7) << "last inside cell blank in the caller's attribute";
    String255 program = CENTERSTR("Program: Quilmarn Upgrade  Version: 5.20  Date: 07 May 1989", 79);
    EXPECT_EQ(cells(24, 1, 79), program.str());
    EXPECT_EQ(attr(1, 24), 0x1B);
    EXPECT_EQ(cells(25, 21, 58), bytes(u8"»»══» Press \"ENTER\" to continue. «══««"));
    EXPECT_EQ(ch(80, 25), 0xDB);
    EXPECT_EQ(attr(80, 25), 0x70);
    EXPECT_EQ(cursor_col(), 80);
    EXPECT_EQ(cursor_row(), 25);

    headless::headless_push_text("q");
    headless::headless_push_key({13, 0});
    try {
        ABORTRUN("Nothing Done!");
        FAIL() << "ABORTRUN returned";
    } catch (const pc::ProgramHalted& h) {
        EXPECT_EQ(h.exit_code, 7);
    }
    // The halt leaves a blank screen in BODYCOLOR with the cursor at home. ASSERT stops at the
    // first wrong cell instead of reporting up to 2000 of them.
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            ASSERT_EQ(ch(c, r), ' ');
            ASSERT_EQ(attr(c, r), 15);
        }
    EXPECT_EQ(cursor_col(), 1);
    EXPECT_EQ(cursor_row(), 1);
}

TEST_F(Identity, AbortrunKeepsAnyMessageOnTheScreen) {
    FRAMESTYLE = 4;
    // A message of n characters needs n + 8 cells inside and n + 10 with the sides. At 68 that is
    // 78 columns, 1 to 78, and longer messages are cut to 68 so that the box grows no further; one
    // character gives 11 columns, 34 to 44.
    struct Case {
        int length;
        int frame_left, frame_right;  // screen columns of the frame's sides
        int shown;                    // characters of the message shown
    } cases[] = {
        {68, 1, 78, 68},
        {69, 1, 78, 68},
        {120, 1, 78, 68},
        {255, 1, 78, 68},
        {1, 34, 44, 1},
    };
    for (const Case& c : cases) {
        fresh_pc();
        // fresh_pc has just put the style back to 2, and the corner codes below are those of style
        // 4.
        FRAMESTYLE = 4;
        std::string msg;
        // The running alphabet makes a message cut at the wrong end or shifted by a cell differ
        // from the expected text.
        for (int i = 0; i < c.length; ++i) msg.push_back(static_cast<char>('a' + i % 26));
        EXPECT_THROW(ABORTRUN(s255(msg)), headless::HeadlessOutOfKeys);
        EXPECT_EQ(ch(c.frame_left, 11), 0xD5) << c.length;
        EXPECT_EQ(ch(c.frame_right, 13), 0xBE) << c.length;
        EXPECT_EQ(cells(12, c.frame_left + 1, c.frame_left + 7 + c.shown),
                  bytes(u8" »»══» ") + msg.substr(0, static_cast<size_t>(c.shown)))
            << c.length;
        // The blank after the message stays even when the text is cut: column 77 for the long
        // ones, just before the side at 78.
        EXPECT_EQ(ch(c.frame_left + 8 + c.shown, 12), ' ') << c.length;
        EXPECT_EQ(cells(25, 21, 58), bytes(u8"»»══» Press \"ENTER\" to continue. «══««")) << c.length;
    }
}

}  // namespace
