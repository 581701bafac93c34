// The viewer's screen and key routines on the headless PC.
#include <gtest/gtest.h>

#include <string>

#include "pc/console.h"
#include "pc/cp437.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "rt/power_on.h"
#include "test_console.h"
#include "viewer_fixture.h"

using namespace viewertest;

namespace {

// The tests run the viewer's screen and key routines on the headless machine and then read back
// what is left there: characters and attributes of the 80 by 25 cells, the cursor and the current
// text attribute. A key is queued before the call that waits for it. PUSHSCREEN keeps the screen
// and cursor that POPSCREEN, or a stop at a key wait, brings back. That stop reaches the test as a
// pc::ProgramHalted exception.
class Screen : public ViewerTest {};

struct FitCase {
    std::string text;
    int width;
    std::string padrt;   // expected PADRT
    std::string center;  // expected CENTER
};

TEST_F(Screen, PadRightAndCenterFitTextsToTheirWidth) {
    const std::string t34(34, 'x');
    const std::string t100 = std::string(60, 'a') + std::string(40, 'b');
    // CENTER halves the spare columns and puts the odd one on the right: 34 characters in 79 leave
    // 45, so 22 go in front and 23 behind, and "abc" in 4 gets its one blank behind. A text longer
    // than the width is cut on the right by both routines.
    const FitCase cases[] = {
        {"abc", 5, "abc  ", " abc "},
        {"", 79, std::string(79, ' '), std::string(79, ' ')},
        {t100, 79, t100.substr(0, 79), t100.substr(0, 79)},
        {t34, 79, t34 + std::string(45, ' '), std::string(22, ' ') + t34 + std::string(23, ' ')},
        {"abc", 4, "abc ", "abc "},
        {"abcd", 7, "abcd   ", " abcd  "},
        {"abcdef", 3, "abc", "abc"},
        {" a ", 5, " a   ", "  a  "},
        {"abc", 0, "", ""},
        {std::string(80, 'z'), 80, std::string(80, 'z'), std::string(80, 'z')},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE("text of " + std::to_string(c.text.size()) + " in width " + std::to_string(c.width));
        EXPECT_EQ(PADRT(String255(c.text), c.width).str(), c.padrt);
        EXPECT_EQ(CENTER(String255(c.text), c.width).str(), c.center);
    }
}

TEST_F(Screen, ClearAllBlanksTheScreenInAttribute7) {
    pc::set_text_attr(0x4E);
    pc::write_text("junk");
    // A clear confined to this window would leave "junk" standing in row 1.
    pc::window(10, 10, 20, 20);
    CLSALL();
    for (int r = 1; r <= 25; ++r) {
        EXPECT_EQ(row(r), std::string(80, ' '));
        for (int c = 1; c <= 80; ++c) ASSERT_EQ(headless::headless_attr(c, r), 7);
    }
    EXPECT_EQ(pc::text_attr(), 7);
    EXPECT_EQ(pc::where_x(), 1);
    EXPECT_EQ(pc::where_y(), 1);
    EXPECT_TRUE(testconsole::window_is(1, 1, 80, 25));
}

TEST_F(Screen, StatusDisplayWritesTitleAndMessageIn79ColumnsAndLeavesTextAttribute) {
    CLSALL();
    HIDECURSOR(80, 25);
    TXTEQU[0] = "My title";
    // 0x4F differs from the 15 expected below, so the check proves that the call sets the
    // attribute itself and does not put the caller's back.
    pc::set_text_attr(0x4F);
    DISPLAYSTATUS("");
    EXPECT_EQ(row(1), PADRT("My title", 79).str() + " ");
    EXPECT_EQ(row(25), std::string(79, ' ') + "\xDB");
    for (int c = 1; c <= 79; ++c) {
        ASSERT_EQ(headless::headless_attr(c, 1), 0x1B);
        ASSERT_EQ(headless::headless_attr(c, 25), 0x1B);
    }
    EXPECT_EQ(headless::headless_attr(80, 1), 7);      // column 80 is never written
    EXPECT_EQ(headless::headless_attr(80, 25), 0x70);  // the parked block stays
    EXPECT_EQ(pc::text_attr(), 15);              // ACTATTR[7]
    EXPECT_EQ(pc::where_x(), 80);
    EXPECT_EQ(pc::where_y(), 25);

    // A message not cut to 79 characters would overwrite the block in column 80 and run past the
    // end of the last row.
    DISPLAYSTATUS(String255(std::string(100, 'm')));
    EXPECT_EQ(row(25), std::string(79, 'm') + "\xDB");
    EXPECT_EQ(row(24), std::string(80, ' '));  // nothing wrapped or scrolled
}

TEST_F(Screen, HideCursorParksABlackBlockInTheLastCell) {
    HIDECURSOR(80, 25);
    const uint8_t* img = pc::video_state().image;
    // A cell takes two bytes, character then attribute, so column 80 of row 25 starts at (24 * 80
    // + 79) * 2 = 3998.
    EXPECT_EQ(img[3998], 219);
    EXPECT_EQ(img[3999], 0x70);
    EXPECT_EQ(pc::where_x(), 80);
    EXPECT_EQ(pc::where_y(), 25);
    EXPECT_EQ(pc::text_attr(), 7);  // untouched: the write bypasses the console
}

TEST_F(Screen, PushAndPopScreenRestoreImageAndCursor) {
    pc::set_text_attr(0x2A);
    pc::goto_xy(5, 7);
    pc::write_text("user screen");
    uint8_t before[4000];
    std::memcpy(before, pc::video_state().image, 4000);
    PUSHSCREEN();
    // The text has 11 characters and starts in column 5, which leaves the cursor in 16.
    EXPECT_EQ(COL, 16);
    EXPECT_EQ(ROW, 7);
    CLSALL();
    DISPLAYSTATUS("anything");
    HIDECURSOR(80, 25);
    POPSCREEN();
    EXPECT_EQ(std::memcmp(before, pc::video_state().image, 4000), 0);
    EXPECT_EQ(pc::where_x(), 16);
    EXPECT_EQ(pc::where_y(), 7);
}

TEST_F(Screen, CtrlKeyReducesExtendedKeysToTheirScanCode) {
    struct {
        // A key whose character is 0 yields its scan code, another key its character, so the two
        // kinds can coincide: ';' is 59, which is also the scan code of F1.
        pc::PcKey key;
        uint8_t code;
    } cases[] = {
        {{0, pc::scan::F1}, FNK1}, {{';', 0}, FNK1},   {{27, 0}, ESCK},
        {{13, 0}, ENTK},           {{0, pc::scan::PGDN}, PGDN}, {{'Q', 0}, PGDN},
        {{0, pc::scan::HOME}, HOME}, {{'G', 0}, HOME}, {{'a', 0}, 'a'},
    };
    for (auto& c : cases) headless::headless_push_key(c.key);
    for (auto& c : cases) EXPECT_EQ(CTRLKEY(), c.code);
}

TEST_F(Screen, CtrlCAtAnyKeyWaitRestoresTheScreenAndStopsWithCode0) {
    struct {
        const char* what;
        pc::PcKey key;
    } cases[] = {{"Ctrl-C", {3, 0}}, {"extended key with code 3", {0, 3}}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before ended in a stop with a changed screen, so each case starts the machine
        // again.
        rt::power_on_headless(3);
        pc::goto_xy(3, 4);
        pc::write_text("mine");
        PUSHSCREEN();
        CLSALL();
        headless::headless_push_key(c.key);
        try {
            DISPLAYERROR("message");
            // ADD_FAILURE does not leave the test, so the screen checks and the next case still
            // run.
            ADD_FAILURE() << "did not stop";
        } catch (const pc::ProgramHalted& h) {
            EXPECT_EQ(h.exit_code, 0);
        }
        EXPECT_EQ(row(4).substr(0, 6), "  mine");
        EXPECT_EQ(row(25), std::string(80, ' '));
        // Four characters written from column 3 end with the cursor in 7.
        EXPECT_EQ(pc::where_x(), 7);
    }
}

TEST_F(Screen, DisplayErrorLeavesTheAnsweringKeyInKbkey) {
    headless::headless_push_scan(pc::scan::F6);
    DISPLAYERROR("question");
    EXPECT_EQ(KBKEY, FNK6);
    EXPECT_EQ(row(25).substr(0, 8), "question");
}

TEST_F(Screen, MonochromeOnlyInMode7) {
    struct {
        int mode;
        bool mono;
    } cases[] = {{3, false}, {2, false}, {7, true}};
    for (auto& c : cases) {
        rt::power_on_headless(c.mode);
        EXPECT_EQ(MONOCHROME(), c.mono) << "mode " << c.mode;
    }
}

TEST_F(Screen, BeepSoundsTheSpeaker) {
    // Only the difference counts, so the test does not depend on earlier bells.
    int before = headless::headless_bell_count();
    BEEP();
    EXPECT_EQ(headless::headless_bell_count(), before + 1);
}

}  // namespace
