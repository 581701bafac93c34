// The page browser on the headless PC: LUMEDAMAIN runs on queued keys until
// the queue is empty (HeadlessOutOfKeys) or the program stops.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "rt/power_on.h"
#include "viewer_fixture.h"

using namespace viewertest;

namespace {

// Drives the whole browser from key lists and checks what it leaves behind: the page's top line in
// SEX, the text screen, the bell count and how the program ended. run() queues the keys before
// LUMEDAMAIN starts, so checks see the state after the last key. expect_page(), status() and
// expected_prompt() supply the two sides of the screen comparisons. The program keeps its state in
// globals such as SEX and MAXENT, so tests that run it again call fresh() in between.
constexpr pc::PcKey K_PGDN{0, pc::scan::PGDN}, K_PGUP{0, pc::scan::PGUP}, K_HOME{0, pc::scan::HOME},
    K_END{0, pc::scan::END}, K_UP{0, pc::scan::UP}, K_DOWN{0, pc::scan::DOWN}, K_F1{0, pc::scan::F1},
    K_F2{0, pc::scan::F2}, K_F10{0, pc::scan::F10}, K_ESC{27, 0}, K_ENTER{13, 0}, K_TAB{9, 0},
    K_CTRLC{3, 0};

// A typed character has its code first and 0 second; the extended keys above have 0 first and the
// scan code second.
constexpr pc::PcKey ch(char c) { return pc::PcKey{static_cast<uint8_t>(c), 0}; }

struct Ended {
    bool halted = false;  // the program stopped (else the keys ran out)
    // Stays -1 when the keys run out, so that ending cannot be taken for a halt with code 0.
    int exit_code = -1;
};

class Browser : public ViewerTest {
protected:
    // Both expected endings arrive as exceptions; a plain return of LUMEDAMAIN is recorded as a
    // failure.
    Ended run(const std::vector<pc::PcKey>& keys) {
        for (const pc::PcKey& k : keys) headless::headless_push_key(k);
        Ended e;
        try {
            LUMEDAMAIN();
            ADD_FAILURE() << "LUMEDAMAIN returned";
        } catch (const headless::HeadlessOutOfKeys&) {
        } catch (const pc::ProgramHalted& h) {
            e.halted = true;
            e.exit_code = h.exit_code;
        }
        return e;
    }
    // The list v comes first and the repeats follow it: repeat(K_PGDN, 6, repeat(K_DOWN, 5)) is
    // five Downs, then six PgDns.
    static std::vector<pc::PcKey> repeat(pc::PcKey k, int n, std::vector<pc::PcKey> v = {}) {
        for (int i = 0; i < n; ++i) v.push_back(k);
        return v;
    }
    // Rows 2..24 show lines top..top+22 (blank beyond MAXENT).
    void expect_page(int top) {
        for (int r = 2; r <= 24; ++r) {
            int line = top + r - 2;
            std::string want = line <= MAXENT ? TXTEQU[line].str() : "";
            // Padding to all 80 columns makes leftovers of an earlier page fail the comparison.
            // With MAXENT 161 and top 144, rows 20 to 24 must be blank.
            want.resize(80, ' ');
            ASSERT_EQ(row(r), want) << "row " << r << " for page at " << top;
        }
    }
    static std::string status() { return row(25).substr(0, 79); }
    static std::string expected_prompt() {
        std::string first = " " + TMPPATH.str() + ": F6:Dump Text, F9:Load Text (79 X 276),";
        // 59 columns and the 20 of the fixed ending make 79; a longer path is cut here and does
        // not shift that ending.
        first.resize(59, ' ');
        return first + "F1:Switch, Esc:Exit ";
    }
};

TEST_F(Browser, FirstScreenShowsTitleTwentyThreeLinesAndTopStatus) {
    run({});
    EXPECT_EQ(SEX, 1);
    EXPECT_EQ(row(1), PADRT(TXTEQU[0], 79).str() + " ");
    expect_page(1);
    EXPECT_EQ(status(), STATPGDN.str());
    for (int c = 1; c <= 79; ++c) {
        ASSERT_EQ(headless::headless_attr(c, 1), 0x1B) << c;
        ASSERT_EQ(headless::headless_attr(c, 25), 0x1B) << c;
    }
    EXPECT_EQ(headless::headless_attr(80, 1), 7);
    EXPECT_EQ(headless::headless_attr(80, 25), 0x70);
    // The cast matters where char is signed: 219 would read as -37.
    EXPECT_EQ(static_cast<uint8_t>(row(25)[79]), 219);
    // Document text in ACTATTR[7], the rest of its row in 7.
    for (int r = 2; r <= 24; ++r) {
        int len = TXTEQU[r - 1].length();
        for (int c = 1; c <= 80; ++c)
            ASSERT_EQ(headless::headless_attr(c, r), c <= len ? 15 : 7) << "cell " << c << "," << r;
    }
}

TEST_F(Browser, PagingKeysMoveThePageAndChooseTheStatus) {
    ASSERT_EQ(MAXENT, 161);
    struct Case {
        const char* what;
        std::vector<pc::PcKey> keys;
        int sex;
        ShortString<79> status;
    } cases[] = {
        {"PgDn x1", repeat(K_PGDN, 1), 24, STATDFLT},
        {"PgDn x2", repeat(K_PGDN, 2), 47, STATDFLT},
        {"PgDn x5", repeat(K_PGDN, 5), 116, STATDFLT},
        {"PgDn x6", repeat(K_PGDN, 6), 139, STATPGUP},
        {"PgDn x7 stays", repeat(K_PGDN, 7), 139, STATPGUP},
        {"PgUp from 24", {K_PGDN, K_PGUP}, 1, STATPGDN},
        {"PgUp at 1", {K_PGUP}, 1, STATPGDN},
        {"End", {K_PGDN, K_END}, 139, STATPGUP},
        {"Home", {K_END, K_HOME}, 1, STATPGDN},
        {"capital Q is PgDn", {ch('Q')}, 24, STATDFLT},
        {"capital O is End", {ch('O')}, 139, STATPGUP},
        {"capital I is PgUp", {K_PGDN, K_PGDN, ch('I')}, 24, STATDFLT},
        {"capital G is Home", {K_END, ch('G')}, 1, STATPGDN},
        {"Down x5 then PgDn x6", repeat(K_PGDN, 6, repeat(K_DOWN, 5)), 144, STATDFLT},
        {"Down x5 then PgDn x7", repeat(K_PGDN, 7, repeat(K_DOWN, 5)), 139, STATPGUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        int bells = headless::headless_bell_count();
        run(c.keys);
        EXPECT_EQ(SEX, c.sex);
        expect_page(c.sex);
        EXPECT_EQ(status(), c.status.str());
        EXPECT_EQ(headless::headless_bell_count(), bells);
    }
}

TEST_F(Browser, ArrowsScrollOneLineWithoutRedrawingTheStatus) {
    run(repeat(K_DOWN, 5));
    EXPECT_EQ(SEX, 6);
    expect_page(6);
    EXPECT_EQ(status(), STATPGDN.str());  // the status of the last full redraw
    // Scrolling has already changed the variable, while row 25 still shows the earlier text.
    EXPECT_EQ(STATLINE.str(), STATDFLT.str());
    EXPECT_EQ(row(1), PADRT(TXTEQU[0], 79).str() + " ");
    EXPECT_EQ(headless::headless_attr(80, 25), 0x70);
    // The opened row is blank in ACTATTR[7] behind the new line's text.
    EXPECT_EQ(headless::headless_attr(80, 24), 15);

    fresh();
    run({K_PGDN, K_UP, K_UP});
    EXPECT_EQ(SEX, 22);
    expect_page(22);
    EXPECT_EQ(status(), STATDFLT.str());
    // Scrolling down opens row 2. Column 80 lies beyond a line of at most 79 characters, so its 15
    // comes from the blank fill; a full redraw gives 7 there.
    EXPECT_EQ(headless::headless_attr(80, 2), 15);
}

TEST_F(Browser, RefusedArrowsChangeNothingAndDoNotBeep) {
    struct {
        const char* what;
        std::vector<pc::PcKey> before;
        pc::PcKey arrow;
        int sex;
    } cases[] = {
        {"Up at the top", {}, K_UP, 1},
        {"Down on the last page", {K_END}, K_DOWN, 139},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        run(c.before);
        // 80 x 25 cells of two bytes, character and attribute, so a change of colour alone is
        // caught too.
        uint8_t image[4000];
        std::memcpy(image, pc::video_state().image, 4000);
        fresh();
        int bells = headless::headless_bell_count();
        std::vector<pc::PcKey> keys = c.before;
        keys.push_back(c.arrow);
        run(keys);
        EXPECT_EQ(SEX, c.sex);
        EXPECT_EQ(std::memcmp(image, pc::video_state().image, 4000), 0);
        EXPECT_EQ(headless::headless_bell_count(), bells);
    }
}

TEST_F(Browser, OtherKeysBeepAndRedrawTheSamePage) {
    std::vector<pc::PcKey> keys = {K_PGDN, K_ENTER, K_TAB, ch('a'), ch('z'), ch('1'), K_F2, K_F10, ch('R')};
    int bells = headless::headless_bell_count();
    run(keys);
    // The leading PgDn is silent, so nine keys give eight beeps.
    EXPECT_EQ(headless::headless_bell_count(), bells + static_cast<int>(keys.size()) - 1);
    EXPECT_EQ(SEX, 24);
    expect_page(24);
    EXPECT_EQ(status(), STATDFLT.str());
}

TEST_F(Browser, OnePageDocumentShowsEndStatusAfterTheFirstRedraw) {
    MAXENT = 23;
    run({});
    EXPECT_EQ(status(), STATPGDN.str());
    fresh();
    MAXENT = 23;
    int bells = headless::headless_bell_count();
    run({K_DOWN, K_UP, K_PGDN});
    EXPECT_EQ(SEX, 1);
    expect_page(1);
    EXPECT_EQ(status(), STATPGUP.str());
    EXPECT_EQ(headless::headless_bell_count(), bells);
}

TEST_F(Browser, F1PromptShowsTheDumpPromptAndIgnoresOtherKeys) {
    // The keys run out while the prompt waits, which leaves it on the screen to be read.
    run({K_PGDN, K_F1});
    EXPECT_EQ(status(), expected_prompt());
    EXPECT_EQ(status().size(), 79u);
    EXPECT_EQ(row(1), PADRT(TXTEQU[0], 79).str() + " ");

    struct {
        const char* what;
        pc::PcKey leave;
    } leaving[] = {{"F1", K_F1}, {"Enter", K_ENTER}, {"semicolon", ch(';')}};
    // The semicolon's code, 59, is the scan code of F1, so it leaves the prompt as F1 does.
    for (auto& c : leaving) {
        SCOPED_TRACE(c.what);
        fresh();
        int bells = headless::headless_bell_count();
        // F2 beeps on the page itself, but inside the prompt it is ignored silently.
        run({K_PGDN, K_F1, ch('x'), K_F2, K_PGDN, K_HOME, c.leave});
        EXPECT_EQ(headless::headless_bell_count(), bells);
        EXPECT_EQ(SEX, 24);  // the keys inside the prompt did not move the page
        expect_page(24);
        EXPECT_EQ(status(), STATDFLT.str());
    }
}

TEST_F(Browser, EscAndCtrlCRestoreTheUsersScreenAndExit0) {
    struct {
        const char* what;
        std::vector<pc::PcKey> keys;
    } cases[] = {
        {"Esc", {K_PGDN, K_ESC}},
        {"Esc at the prompt", {K_F1, K_ESC}},
        {"Ctrl-C", {K_PGDN, K_CTRLC}},
        {"Ctrl-C at the prompt", {K_F1, K_CTRLC}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        pc::set_text_attr(0x2E);
        pc::goto_xy(1, 10);
        pc::write_text("$ user prompt");
        uint8_t user[4000];
        std::memcpy(user, pc::video_state().image, 4000);
        Ended e = run(c.keys);
        EXPECT_TRUE(e.halted);
        EXPECT_EQ(e.exit_code, 0);
        EXPECT_EQ(std::memcmp(user, pc::video_state().image, 4000), 0);
        // The 13 characters written from column 1 leave the cursor at 14.
        EXPECT_EQ(pc::where_x(), 14);
        EXPECT_EQ(pc::where_y(), 10);
        EXPECT_FALSE(UPDATED);
    }
}

TEST_F(Browser, MonochromeAdapterUsesTheMonochromeSet) {
    // Mode 7 is the PC's monochrome text mode, with video memory at segment B000; it must be set
    // before the program starts.
    rt::power_on_headless(7);
    run({});
    EXPECT_EQ(VIDEOSEG, 0xB000);
    for (int k = 1; k <= 7; ++k) EXPECT_EQ(static_cast<int>(ACTATTR[k]), static_cast<int>(ATTRIB[k]));
    // 0x70 is 112, the fifth value of MONATTR, where the colour set has 27 (0x1B).
    EXPECT_EQ(headless::headless_attr(1, 1), 0x70);
    EXPECT_EQ(headless::headless_attr(1, 25), 0x70);
    EXPECT_EQ(status(), STATPGDN.str());
}

}  // namespace
