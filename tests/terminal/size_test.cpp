// The programs on terminals of other sizes than the PC's 80 x 25: larger
// ones show the PC screen whole at the top left; smaller ones down to 40 x 12
// show it through a viewport that keeps the PC cursor's cell in view; below
// that a notice stands in for the screen and keys wait until it is gone.
#include <signal.h>

#include <string>

#include "program_fixture.h"

namespace {

using namespace progfix;

class SizedTerminal : public Scratch {
protected:
    std::vector<std::string> doc = shipped_lines();

    testing::AssertionResult page(vt::Session& s, int top, const std::string& status, int view_top,
                                  int view_left) {
        auto screen = viewer_screen(doc, top, status);
        return s.wait_until([&] { return shows_through(s, screen, view_top, view_left); },
                            "the page at line " + std::to_string(top) + " through a viewport from row " +
                                std::to_string(view_top + 1) + ", column " + std::to_string(view_left + 1));
    }
};

TEST_F(SizedTerminal, TheViewerPagesOnEveryUsableSize) {
    // The viewer parks its hidden cursor on row 25, column 80: that cell
    // stays in view, so the status row does, with as much of the page as
    // fits above it; the title row goes out of view first.
    const struct {
        int rows, cols;
        int view_top, view_left;  // the PC cell at the terminal's top left, from 0
    } cases[] = {
        {24, 80, 1, 0},   // the usual default: rows 2 to 25
        {25, 80, 0, 0},   // the PC's own size
        {43, 132, 0, 0},  // larger: the PC at the top left, the rest blank
        {20, 60, 5, 20},  // fewer rows and columns
        {12, 40, 13, 40}, // the smallest that shows the screen
    };
    fs::path exe = viewer();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        vt::Session s(options(exe.string(), c.rows, c.cols));
        ASSERT_TRUE(page(s, 1, STATPGDN, c.view_top, c.view_left)) << s.screen_text();
        s.send_key(vt::Key::PgDn);
        ASSERT_TRUE(page(s, 24, STATDFLT, c.view_top, c.view_left)) << s.screen_text();
        // An arrow scrolls the page: a scroll of the terminal's rows, not a
        // repaint of them (23 rows of text would be well over a kilobyte).
        ASSERT_TRUE(s.wait_quiet(100));
        s.mark();
        s.send_key(vt::Key::Down);
        ASSERT_TRUE(page(s, 25, STATDFLT, c.view_top, c.view_left)) << s.screen_text();
        ASSERT_TRUE(s.wait_quiet(100));
        EXPECT_LT(s.bytes_since_mark(), 300u) << testing::PrintToString(s.output_since_mark());
        s.send_key(vt::Key::F1);
        ASSERT_TRUE(page(s, 25, PROMPT, c.view_top, c.view_left)) << s.screen_text();
        s.esc();
        ASSERT_TRUE(s.wait_exit());
        EXPECT_EQ(s.status().code, 0) << s.status().describe();
        EXPECT_TRUE(s.terminal_restored());
    }
}

TEST_F(SizedTerminal, UpgradeDialogueOn80x24) {
    // carvolt's about box waits on row 25 with its cursor there; the
    // dialogue after it stays in rows 1 to 24.
    menus();
    vt::Session s(options(CARVOLT_PATH, 24, 80));
    ASSERT_TRUE(s.wait_until([&] { return s.screen_text().find("Press \"ENTER\" to continue") != std::string::npos; },
                             "the about box's prompt in view"));
    s.enter();
    ASSERT_TRUE(s.wait_until([&] { return s.screen_text().find("Enter Menu Name") != std::string::npos; },
                             "the name prompt"));
    s.send("sales\r");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.status().code, 0) << s.status().describe();
    EXPECT_TRUE(fs::exists(dir / "SALES.BKP"));
}

// Shrunk below 40 x 12 while paging: the notice shows and a key typed
// meanwhile does nothing there; grown again, the screen is repainted first
// and then the held keys act, in order, in view.
TEST_F(SizedTerminal, BelowTheFloorKeysWaitUntilTheScreenIsBack) {
    write_file(dir / "LUMEDA.TXT", "Loaded title\r\nLoaded line\r\n");
    fs::path exe = viewer();
    const std::string before = read_file(exe);
    const struct {
        const char* name;
        std::vector<vt::Key> keys;
        int exit_code;           // -1: still running at the end
        bool executable_changed;
    } cases[] = {
        {"PgDn", {vt::Key::PgDn}, -1, false},
        {"F1 F9 Esc", {vt::Key::F1, vt::Key::F9, vt::Key::Esc}, 0, true},
        {"Ctrl-C", {vt::Key::CtrlC}, 0, false},
    };
    // A word that shows on the page at line 24 and nowhere on the next one.
    std::string marker;
    for (int l = 24; l <= 46 && marker.empty(); ++l) {
        std::string line = doc[l];
        size_t at = 0;
        while (at < line.size()) {
            size_t end = line.find(' ', at);
            if (end == std::string::npos) end = line.size();
            std::string word = line.substr(at, end - at);
            bool elsewhere = false;
            for (int k = 0; k < static_cast<int>(doc.size()); ++k)
                if ((k < 24 || k > 46) && doc[k].find(word) != std::string::npos) elsewhere = true;
            if (word.size() >= 6 && !elsewhere) {
                marker = word;
                break;
            }
            at = end + 1;
        }
    }
    ASSERT_FALSE(marker.empty());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(exe, before);
        vt::Session s(options(exe.string()));
        ASSERT_TRUE(page(s, 1, STATPGDN, 0, 0));
        s.send_key(vt::Key::PgDn);
        ASSERT_TRUE(page(s, 24, STATDFLT, 0, 0));
        s.resize(10, 30);
        ASSERT_TRUE(s.wait_for_text(0, "Terminal too small"));
        for (vt::Key k : c.keys) s.send_key(k);
        ASSERT_TRUE(s.wait_quiet(400));
        EXPECT_FALSE(s.status().ended) << "acted behind the notice: " << s.status().describe();
        EXPECT_TRUE(read_file(exe) == before) << "the executable changed behind the notice";
        EXPECT_TRUE(s.wait_for_text(0, "Terminal too small", 0)) << s.screen_text();

        s.mark();
        s.resize(25, 80);
        if (c.exit_code >= 0) {
            ASSERT_TRUE(s.wait_exit());
            EXPECT_EQ(s.status().code, c.exit_code) << s.status().describe();
            EXPECT_TRUE(s.terminal_restored());
        } else {
            ASSERT_TRUE(page(s, 47, STATDFLT, 0, 0)) << s.screen_text();
        }
        // The page the user left was on the terminal before any held key acted.
        std::string since = s.output_since_mark();
        EXPECT_NE(since.find(marker), std::string::npos) << "no repaint of the page before the keys";
        size_t updating = since.find("Updating Configuration");
        if (updating != std::string::npos) {
            EXPECT_LT(since.find(marker), updating);
        }
        EXPECT_EQ(read_file(exe) != before, c.executable_changed);
    }
}

// A terminal larger than the PC shows PC black around the PC screen, on a
// light theme too, whether the terminal erases in the pen's colour or only
// in its own default one: from the start, after it grows, and after the
// page scrolls.
TEST_F(SizedTerminal, OutsideThePcScreenIsPcBlackOnEveryTerminal) {
    const struct {
        const char* term;
        bool back_color_erase;
    } TERMS[] = {
        {"xterm-256color", true},
        {"tmux-256color", false},
        {"xterm-kitty", false},  // no entry here: the built-in xterm capabilities
    };
    auto outside_black = [](const vt::Session& s) -> testing::AssertionResult {
        for (int row = 1; row <= s.rows(); ++row)
            for (int col = row <= 25 ? 81 : 1; col <= s.cols(); ++col) {
                const vt::Cell c = s.cell(col, row);
                if (c.bg_index == -1 || vt::pc_background(c) != 0 || c.ch != U' ')
                    return testing::AssertionFailure()
                           << "cell (" << col << ", " << row << ") is not a PC black blank: background "
                           << (c.bg_index == -1 ? std::string("default") : std::to_string(vt::pc_background(c)));
            }
        return testing::AssertionSuccess();
    };
    fs::path exe = viewer();
    for (const auto& t : TERMS) {
        SCOPED_TRACE(t.term);
        for (bool grows : {false, true}) {
            SCOPED_TRACE(grows ? "grown from 80 x 25" : "started at 100 x 30");
            vt::Options o = options(exe.string(), grows ? 25 : 30, grows ? 80 : 100);
            o.term = t.term;
            o.default_fg = vt::LIGHT_FG;
            o.default_bg = vt::LIGHT_BG;
            o.back_color_erase = t.back_color_erase;
            vt::Session s(o);
            ASSERT_TRUE(page(s, 1, STATPGDN, 0, 0)) << s.screen_text();
            if (grows) {
                s.resize(30, 100);
                ASSERT_TRUE(s.wait_quiet(150));
                ASSERT_TRUE(page(s, 1, STATPGDN, 0, 0)) << s.screen_text();
            }
            EXPECT_TRUE(outside_black(s));
            // A line scroll of the page scrolls the terminal's rows whole.
            s.send_key(vt::Key::PgDn);
            ASSERT_TRUE(page(s, 24, STATDFLT, 0, 0)) << s.screen_text();
            s.send_key(vt::Key::Down);
            ASSERT_TRUE(page(s, 25, STATDFLT, 0, 0)) << s.screen_text();
            EXPECT_TRUE(outside_black(s));
            s.send_key(vt::Key::Up);
            ASSERT_TRUE(page(s, 24, STATDFLT, 0, 0)) << s.screen_text();
            EXPECT_TRUE(outside_black(s));
            s.esc();
            ASSERT_TRUE(s.wait_exit());
            EXPECT_TRUE(s.terminal_restored());
        }
    }
}

TEST_F(SizedTerminal, SignalsBehindTheNoticeStillGiveTheTerminalBack) {
    fs::path exe = viewer();
    vt::Session s(options(exe.string()));
    ASSERT_TRUE(page(s, 1, STATPGDN, 0, 0));
    s.resize(8, 30);
    ASSERT_TRUE(s.wait_for_text(0, "Terminal too small"));
    s.signal(SIGTERM);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_TRUE(s.terminal_restored());
}

}  // namespace
