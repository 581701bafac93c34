// What the programs leave on the terminal when they end, with and without an
// alternate screen, on a light theme: every cell in the terminal's own
// colours, and what is left to read as plain text, each row within the
// terminal's width, so it reads like the output of any command.
#include <string>
#include <vector>

#include "program_fixture.h"

namespace {

using namespace progfix;

struct EndCase {
    const char* term;
    int cols;
    bool back_color_erase;  // as the type's terminfo entry says
};

// xterm-256color and tmux-256color leave the PC screen behind on their
// alternate screen; the Linux console has none.
const EndCase CASES[] = {
    {"xterm-256color", 80, true}, {"tmux-256color", 80, false}, {"linux", 80, true},
    {"xterm-256color", 60, true}, {"linux", 60, true},
};

std::string trace(const EndCase& c) { return std::string(c.term) + " " + std::to_string(c.cols) + " columns"; }

class TerminalEnd : public Scratch {
protected:
    vt::Options light(const std::string& program, const EndCase& c) {
        vt::Options o = options(program, 25, c.cols);
        o.term = c.term;
        o.default_fg = vt::LIGHT_FG;
        o.default_bg = vt::LIGHT_BG;
        o.back_color_erase = c.back_color_erase;
        return o;
    }

    // Every cell of the terminal in its own colours, without attributes.
    static testing::AssertionResult own_colours(const vt::Session& s) {
        for (int row = 1; row <= s.rows(); ++row)
            for (int col = 1; col <= s.cols(); ++col) {
                const vt::Cell c = s.cell(col, row);
                if (c.fg_index != -1 || c.bg_index != -1 || c.bold || c.underline || c.blink || c.reverse)
                    return testing::AssertionFailure() << "cell (" << col << ", " << row << ") is not in the terminal's own colours\n"
                                                       << s.screen_text();
            }
        return testing::AssertionSuccess();
    }

    // The rows the terminal shows, from row 1 down to the last that is not
    // empty.
    static std::vector<std::string> rows_shown(const vt::Session& s) {
        std::vector<std::string> rows;
        for (int row = 1; row <= s.rows(); ++row) rows.push_back(s.row_text(row));
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        return rows;
    }

    // A completed upgrade of the sample menu SALES.
    std::vector<std::string> upgrade(const EndCase& c) {
        std::error_code ec;
        for (const char* f : {"SALES.EXE", "SALES.BKP", "ZK.EXE"}) fs::remove(dir / f, ec);
        menus();
        vt::Session s(light(CARVOLT_PATH, c));
        EXPECT_TRUE(s.wait_until([&] { return s.screen_text().find("Press \"ENTER\"") != std::string::npos; },
                                 "the about box"));
        s.enter();
        EXPECT_TRUE(s.wait_until([&] { return s.screen_text().find("to abort):") != std::string::npos; },
                                 "the name prompt"));
        s.send("sales\r");
        EXPECT_TRUE(s.wait_exit());
        EXPECT_EQ(s.status().code, 0) << s.status().describe();
        EXPECT_TRUE(s.terminal_restored());
        EXPECT_TRUE(own_colours(s));
        return rows_shown(s);
    }
};

// The viewer restores the screen it found: after Esc nothing of its page is
// left, in PC black or otherwise, on a terminal without an alternate screen
// too.
TEST_F(TerminalEnd, TheViewerLeavesEveryCellInTheTerminalsOwnColours) {
    fs::path exe = viewer();
    for (const EndCase& c : CASES) {
        SCOPED_TRACE(trace(c));
        vt::Session s(light(exe.string(), c));
        ASSERT_TRUE(s.wait_for_text(0, "Esc:Exit"));
        s.send_key(vt::Key::PgDn);
        ASSERT_TRUE(s.wait_for_text(0, "UpArrow"));  // on the status row from the second page on
        s.esc();
        ASSERT_TRUE(s.wait_exit());
        EXPECT_EQ(s.status().code, 0) << s.status().describe();
        EXPECT_TRUE(s.terminal_restored());
        EXPECT_TRUE(own_colours(s));
        EXPECT_TRUE(rows_shown(s).empty()) << s.screen_text();
    }
}

// carvolt's progress lines stay readable after it ends: the rows of its PC
// screen as plain text, each cut to the terminal's width, none wrapped into
// a second line.
TEST_F(TerminalEnd, ACompletedUpgradeLeavesItsRowsAsPlainText) {
    const std::vector<std::string> whole = upgrade(CASES[0]);
    ASSERT_GE(whole.size(), 3u);
    bool completed = false;
    for (const std::string& row : whole) completed = completed || row.find("Completed") != std::string::npos;
    EXPECT_TRUE(completed) << "no Completed line";
    for (const EndCase& c : CASES) {
        SCOPED_TRACE(trace(c));
        const std::vector<std::string> rows = upgrade(c);
        std::vector<std::string> want;
        for (const std::string& row : whole) {
            std::u32string cells = cells_of(row).substr(0, static_cast<size_t>(c.cols));
            std::string cut;
            for (char32_t ch : cells) cut += vt::utf8_of(ch);
            want.push_back(cut.substr(0, cut.find_last_not_of(' ') + 1));
        }
        EXPECT_EQ(rows, want);
    }
}

}  // namespace
