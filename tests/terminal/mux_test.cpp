// Both programs inside real terminal multiplexers: tmux driven through its
// own command line (send-keys, capture-pane), GNU screen run in the pty
// harness so that what it draws on its outer terminal is read back cell by
// cell. Each checks text, colours and keys: no cell of a program's screen
// may be left in the terminal's default colours, since a light theme shows
// those as dark text on white.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "test_files.h"
#include "vt_palette.h"
#include "vt_session.h"

namespace fs = std::filesystem;

namespace {

// Each program is started through a shell line inside a multiplexer, driven by keys, and judged
// from the screen read back and the exit code left in a file. Scratch owns the directory this
// happens in, so it has to outlive the session using it. For tmux, keys and captures go through
// separate tmux commands, and captured escape sequences are parsed into cells; for GNU screen the
// harness's session supplies the cells. Programs draw and end in their own time, so the tests poll
// with a time limit before they go on to the next step.
bool have(const char* tool) {
    std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Quotes a string as one shell word. Inside single quotes only the quote itself is special, so it
// is written as close, escaped quote, reopen: it's becomes 'it'\''s'. The result can be quoted
// again for a shell within a shell.
std::string shq(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a shell command and returns what it printed.
std::string run_output(const std::string& cmd) {
    // The command's exit status is dropped, so a command that fails without printing looks the
    // same as one with nothing to say: an empty string.
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// A scratch directory with the programs' files; the program is started
// through a small shell that records its exit code in "status".
struct Scratch {
    fs::path dir;
    Scratch() {
        // mkdtemp writes the chosen name over the X's, so the template must be a writable array.
        char tmpl[] = "/tmp/mux_test_XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    ~Scratch() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The command line a multiplexer runs: the program in the scratch
    // directory, its exit code written to "status" afterwards.
    std::string command(const std::string& program) const {
        // The sleep keeps the shell, and with it the pane or window, alive after the program ends;
        // otherwise the session could close before the test has finished with it. "status" is a
        // relative name and lands in the scratch directory because of the cd.
        return "cd " + shq(dir.string()) + " && " + shq(program) + "; echo $? > status; sleep 30";
    }
    // Returns -1 until there is a code to read. The shell creates the file before echo writes to
    // it, so an empty file also means "not finished yet"; tests poll for a value of 0 or more.
    int status() const {
        std::string s = testfiles::read_file(dir / "status");
        return s.empty() ? -1 : std::atoi(s.c_str());
    }
    void make_menus() const {
        // The tool is run after the cd, so a relative MKMENU_PATH would be looked up from the
        // scratch directory.
        std::string mk = shq(MKMENU_PATH);
        std::string cd = "cd " + shq(dir.string()) + " && ";
        ASSERT_EQ(std::system((cd + mk + " old SALES.EXE >/dev/null").c_str()), 0);
        ASSERT_EQ(std::system((cd + mk + " new ZK.EXE >/dev/null").c_str()), 0);
    }
    std::string copy_viewer() const {
        fs::path exe = dir / "lumeda";
        fs::copy_file(LUMEDA_EXE, exe);
        return exe.string();
    }
};

// Polls about every 30 ms and returns as soon as the condition holds. The limit is checked only
// between polls, so a slow condition can overrun it.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // One last look after the deadline counts a condition that came true during the final sleep,
    // and gives a zero timeout its one try.
    return done();
}

// ---------------------------------------------------------------------------
// tmux

// A colour as capture-pane writes it: unset (the default), one of the 16
// basic entries, an entry 16-255, or an RGB value.
struct PaneColour {
    enum Kind { Default, Basic, Indexed, Rgb } kind = Default;
    uint32_t value = 0;  // the entry's number, or 0xRRGGBB
};

// One cell of a captured pane: its text and whether its colours were set.
struct PaneCell {
    std::string glyph;
    bool fg_set = false, bg_set = false;
    PaneColour fg, bg;
};
using PaneRow = std::vector<PaneCell>;

// Parses `capture-pane -e` output: the SGR sequences change the colours,
// which carry on from row to row. Rows shorter than the pane were cut after
// cells in the default colours.
std::vector<PaneRow> parse_capture(const std::string& text) {
    std::vector<PaneRow> rows(1);
    bool fg = false, bg = false;
    PaneColour fg_colour, bg_colour;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            rows.emplace_back();
            ++i;
            continue;
        }
        if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
            size_t end = text.find('m', i);
            if (end == std::string::npos) break;
            std::string params = text.substr(i + 2, end - i - 2);
            std::vector<int> p;
            size_t at = 0;
            while (at <= params.size()) {
                size_t semi = params.find(';', at);
                if (semi == std::string::npos) semi = params.size();
                p.push_back(semi > at ? std::atoi(params.substr(at, semi - at).c_str()) : 0);
                at = semi + 1;
            }
            for (size_t k = 0; k < p.size(); ++k) {
                int v = p[k];
                if (v == 0) {
                    fg = bg = false;
                    fg_colour = bg_colour = {};
                } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
                    fg = true;
                    fg_colour = {PaneColour::Basic, static_cast<uint32_t>(v >= 90 ? v - 90 + 8 : v - 30)};
                } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
                    bg = true;
                    bg_colour = {PaneColour::Basic, static_cast<uint32_t>(v >= 100 ? v - 100 + 8 : v - 40)};
                } else if (v == 39) {
                    fg = false;
                    fg_colour = {};
                } else if (v == 49) {
                    bg = false;
                    bg_colour = {};
                } else if (v == 38 || v == 48) {
                    (v == 38 ? fg : bg) = true;
                    PaneColour c;
                    const bool indexed = k + 1 < p.size() && p[k + 1] == 5;
                    if (indexed && k + 2 < p.size()) {
                        c = {p[k + 2] < 16 ? PaneColour::Basic : PaneColour::Indexed, static_cast<uint32_t>(p[k + 2])};
                    } else if (k + 4 < p.size()) {
                        c = {PaneColour::Rgb, static_cast<uint32_t>(p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4])};
                    }
                    (v == 38 ? fg_colour : bg_colour) = c;
                    k += indexed ? 2 : 4;
                }
            }
            i = end + 1;
            continue;
        }
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        rows.back().push_back({text.substr(i, len), fg, bg, fg_colour, bg_colour});
        i += len;
    }
    if (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

// Trailing blanks are cut, so text to be searched for must not count on spaces at the end of a
// row.
std::string row_text(const PaneRow& row) {
    std::string s;
    for (const PaneCell& c : row) s += c.glyph;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// What is wrong with a pane colour as the PC's: a basic entry, which a
// theme redefines; an entry of the cube or grey ramp more than a few steps
// from every PC colour; an RGB value that is not exactly one (and any RGB
// value unless `direct`, any entry if it is). Empty when it is right.
std::string pane_colour_problem(const PaneColour& c, bool direct) {
    switch (c.kind) {
    case PaneColour::Default:
        return "";  // reported as a default colour
    case PaneColour::Basic:
        return "basic entry " + std::to_string(c.value);
    case PaneColour::Indexed:
        if (direct) return "entry " + std::to_string(c.value) + " on 24-bit colour";
        return vt::pc_colour_near(vt::xterm_palette_rgb(static_cast<int>(c.value)), 10) < 0
                   ? "entry " + std::to_string(c.value) + " is no PC colour"
                   : "";
    case PaneColour::Rgb:
        if (!direct) return "an RGB colour on 256 colours";
        return vt::pc_colour_near(c.value, 0) < 0 ? "RGB " + std::to_string(c.value) + " is no PC colour" : "";
    }
    return "";
}

class Tmux {
public:
    // `colorterm`: COLORTERM for the program (empty: unset).
    Tmux(const Scratch& scratch, const std::string& program, int cols = 80, int rows = 25,
         const std::string& colorterm = "")
        : sock_((scratch.dir / "tmux.sock").string()), rows_(rows), cols_(cols) {
        fs::path conf = scratch.dir / "tmux.conf";
        testfiles::write_file(conf,
                              "set -g default-terminal tmux-256color\n"
                              "set -g status off\n"
                              "set -g escape-time 10\n");
        std::string cmd = "env LC_ALL=C.UTF-8 tmux -S " + shq(sock_) + " -f " + shq(conf.string()) +
                          " new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " +
                          shq("env -u COLORTERM LC_ALL=C.UTF-8 " +
                              (colorterm.empty() ? std::string() : "COLORTERM=" + shq(colorterm) + " ") + "sh -c " +
                              shq(scratch.command(program)));
        started_ = std::system(cmd.c_str()) == 0;
    }
    ~Tmux() { (void)std::system(("tmux -S " + shq(sock_) + " kill-server 2>/dev/null").c_str()); }
    bool started() const { return started_; }

    // send-keys with tmux's own key names (F1, PageDown, Escape, Enter) or,
    // with `literal`, the text as typed.
    void keys(const std::string& names, bool literal = false) {
        std::string cmd = "tmux -S " + shq(sock_) + " send-keys -t 0 " + (literal ? "-l " : "") + names;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    std::vector<PaneRow> capture() const {
        return parse_capture(run_output("tmux -S " + shq(sock_) + " capture-pane -p -e -N -t 0"));
    }
    std::string text(int row) const {
        auto rows = capture();
        return row >= 1 && row <= static_cast<int>(rows.size()) ? row_text(rows[row - 1]) : "";
    }
    bool wait_for_text(int row, const std::string& want, int timeout_ms = 5000) const {
        return wait_until([&] { return text(row).find(want) != std::string::npos; }, timeout_ms);
    }
    bool contains(const std::string& want) const {
        for (const PaneRow& r : capture())
            if (row_text(r).find(want) != std::string::npos) return true;
        return false;
    }
    // Every cell of rows first..last in explicit colours, each row whole.
    testing::AssertionResult all_cells_coloured(int first, int last) const {
        auto rows = capture();
        for (int r = first; r <= last; ++r) {
            if (r > static_cast<int>(rows.size()))
                return testing::AssertionFailure() << "row " << r << " missing (default-coloured blanks)";
            const PaneRow& row = rows[r - 1];
            if (static_cast<int>(row.size()) < cols_)
                return testing::AssertionFailure() << "row " << r << " ends after " << row.size()
                                                   << " cells in default colours: " << row_text(row);
            for (size_t c = 0; c < row.size(); ++c)
                if (!row[c].fg_set || !row[c].bg_set)
                    return testing::AssertionFailure() << "row " << r << " column " << c + 1
                                                       << " in the default " << (row[c].bg_set ? "foreground" : "background")
                                                       << ": " << row_text(row);
        }
        return testing::AssertionSuccess();
    }
    // Every cell of rows first..last in the PC's own colours: entries of the
    // 256-colour cube or grey ramp near its RGB values, or with `direct`
    // those values exactly; never a basic entry.
    testing::AssertionResult all_cells_in_pc_colours(int first, int last, bool direct) const {
        auto rows = capture();
        for (int r = first; r <= last && r <= static_cast<int>(rows.size()); ++r)
            for (size_t c = 0; c < rows[r - 1].size(); ++c)
                for (const PaneColour* colour : {&rows[r - 1][c].fg, &rows[r - 1][c].bg})
                    if (std::string problem = pane_colour_problem(*colour, direct); !problem.empty())
                        return testing::AssertionFailure() << "row " << r << " column " << c + 1 << ": " << problem
                                                           << ": " << row_text(rows[r - 1]);
        return testing::AssertionSuccess();
    }

private:
    std::string sock_;
    int rows_, cols_;
    bool started_ = false;
};

class TmuxTest : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (!have("tmux")) GTEST_SKIP() << "tmux is not installed";
    }
    Scratch scratch;
};

TEST_F(TmuxTest, ViewerPagesWithExplicitColoursAndLeaves) {
    // tmux-256color: the PC's colours as entries of the 256-colour cube;
    // with COLORTERM=truecolor as their RGB values, which tmux keeps.
    for (const std::string colorterm : {"", "truecolor"}) {
        SCOPED_TRACE("COLORTERM=" + colorterm);
        Tmux t(scratch, scratch.copy_viewer(), 80, 25, colorterm);
        ASSERT_TRUE(t.started());
        ASSERT_TRUE(t.wait_for_text(25, "Top Of File")) << t.text(25);
        EXPECT_TRUE(t.all_cells_coloured(1, 25));
        EXPECT_TRUE(t.all_cells_in_pc_colours(1, 25, !colorterm.empty()));
        t.keys("PageDown");
        ASSERT_TRUE(t.wait_for_text(25, "Mid Of File")) << t.text(25);
        t.keys("F1");
        ASSERT_TRUE(t.wait_for_text(25, "LUMEDA.TXT: F6:Dump Text")) << t.text(25);
        EXPECT_TRUE(t.all_cells_coloured(1, 25));
        EXPECT_TRUE(t.all_cells_in_pc_colours(1, 25, !colorterm.empty()));
        t.keys("F1");
        ASSERT_TRUE(t.wait_for_text(25, "Mid Of File")) << t.text(25);
        t.keys("Escape");
        ASSERT_TRUE(wait_until([&] { return scratch.status() >= 0; }));
        EXPECT_EQ(scratch.status(), 0);
        std::error_code ec;
        fs::remove(scratch.dir / "status", ec);
        fs::remove(scratch.dir / "lumeda", ec);
    }
}

TEST_F(TmuxTest, UpgradeRunsThroughWithExplicitColours) {
    scratch.make_menus();
    Tmux t(scratch, CARVOLT_PATH);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(wait_until([&] { return t.contains("Press"); })) << t.text(12);
    EXPECT_TRUE(t.all_cells_coloured(1, 25));
    EXPECT_TRUE(t.all_cells_in_pc_colours(1, 25, false));
    t.keys("Enter");
    ASSERT_TRUE(wait_until([&] { return t.contains("Enter Menu Name"); }));
    t.keys("sales", true);
    t.keys("Enter");
    ASSERT_TRUE(wait_until([&] { return scratch.status() >= 0; }));
    EXPECT_EQ(scratch.status(), 0);
    EXPECT_TRUE(fs::exists(scratch.dir / "SALES.BKP"));
    EXPECT_EQ(fs::file_size(scratch.dir / "SALES.EXE"), fs::file_size(scratch.dir / "ZK.EXE"));
}

TEST_F(TmuxTest, ViewerInAnEightyByTwentyFourPaneKeepsItsStatusRowInView) {
    Tmux t(scratch, scratch.copy_viewer(), 80, 24);
    ASSERT_TRUE(t.started());
    // With 24 rows the status text is expected on row 24, not 25.
    ASSERT_TRUE(t.wait_for_text(24, "Top Of File")) << t.text(24);
    EXPECT_TRUE(t.all_cells_coloured(1, 24));
    t.keys("End");
    ASSERT_TRUE(t.wait_for_text(24, "End Of File")) << t.text(24);
    t.keys("Escape");
    ASSERT_TRUE(wait_until([&] { return scratch.status() >= 0; }));
    EXPECT_EQ(scratch.status(), 0);
}

// ---------------------------------------------------------------------------
// GNU screen, inside the pty harness: screen draws its window on the
// harness's terminal, so the cells read back are what a user would see.

class ScreenTest : public testing::Test {
protected:
    void SetUp() override {
        if (!have("screen")) GTEST_SKIP() << "GNU screen is not installed";
        testfiles::write_file(scratch.dir / "screenrc",
                              "startup_message off\nterm screen-256color\nvbell off\nmaptimeout 10\n");
    }
    // screen with the settings above (its own defaults else: no alternate
    // screen) on a terminal with a light theme; `colorterm` is the COLORTERM
    // the windows inherit (empty: unset).
    vt::Options options(const std::string& program, const std::string& colorterm = "") {
        vt::Options o;
        o.program = "/usr/bin/screen";
        o.args = {"-c", (scratch.dir / "screenrc").string(), "-S", "muxtest" + std::to_string(::getpid()),
                  "sh", "-c", scratch.command(program)};
        o.env = {{"LC_ALL", "C.UTF-8"}, {"SCREENDIR", (scratch.dir / "sockets").string()}};
        if (!colorterm.empty()) o.env.emplace_back("COLORTERM", colorterm);
        o.cwd = scratch.dir.string();
        o.default_fg = vt::LIGHT_FG;
        o.default_bg = vt::LIGHT_BG;
        return o;
    }
    // Every cell of rows first..last shows in explicit colours.
    static testing::AssertionResult all_cells_coloured(const vt::Session& s, int first, int last) {
        for (int r = first; r <= last; ++r)
            for (int c = 1; c <= s.cols(); ++c) {
                vt::Cell cell = s.cell(c, r);
                if (cell.fg_index == -1 || cell.bg_index == -1)
                    return testing::AssertionFailure() << "row " << r << " column " << c
                                                       << " in default colours: " << s.row_text(r);
                // screen passes 256 colours on: entries of the cube near
                // the PC's RGB values, no basic entry.
                for (bool background : {false, true}) {
                    const int index = background ? cell.bg_index : cell.fg_index;
                    if (index < 16 || vt::colour_gap(cell, background) < 0)
                        return testing::AssertionFailure() << "row " << r << " column " << c << ": palette entry "
                                                           << index << ": " << s.row_text(r);
                }
            }
        return testing::AssertionSuccess();
    }
    // Every cell of the window in the terminal's own colours.
    static testing::AssertionResult own_colours(const vt::Session& s) {
        for (int r = 1; r <= s.rows(); ++r)
            for (int c = 1; c <= s.cols(); ++c) {
                vt::Cell cell = s.cell(c, r);
                if (cell.fg_index != -1 || cell.bg_index != -1 || cell.reverse)
                    return testing::AssertionFailure() << "row " << r << " column " << c
                                                       << " not in the terminal's own colours:\n" << s.screen_text();
            }
        return testing::AssertionSuccess();
    }
    void make_sockets() {
        fs::create_directory(scratch.dir / "sockets", scratch.dir);
        fs::permissions(scratch.dir / "sockets", fs::perms::owner_all);
    }
    Scratch scratch;
};

// screen without an alternate screen (its default) keeps what a program
// drew in the window after it ends: the viewer gives it back cleared in the
// terminal's own colours. COLORTERM from the terminal outside does not make
// it send 24-bit colour, which screen would drop.
TEST_F(ScreenTest, ViewerPagesWithExplicitColoursAndLeaves) {
    make_sockets();
    for (const std::string colorterm : {"", "truecolor"}) {
        SCOPED_TRACE("COLORTERM=" + colorterm);
        std::error_code ec;
        fs::remove(scratch.dir / "status", ec);
        fs::remove(scratch.dir / "lumeda", ec);
        vt::Session s(options(scratch.copy_viewer(), colorterm));
        ASSERT_TRUE(s.wait_for_text(25, "Top Of File"));
        EXPECT_TRUE(all_cells_coloured(s, 1, 25));
        s.send_key(vt::Key::PgDn);
        ASSERT_TRUE(s.wait_for_text(25, "Mid Of File"));
        s.send_key(vt::Key::F1);
        ASSERT_TRUE(s.wait_for_text(25, "LUMEDA.TXT: F6:Dump Text"));
        EXPECT_TRUE(all_cells_coloured(s, 1, 25));
        s.send_key(vt::Key::Esc);
        ASSERT_TRUE(wait_until([&] { return scratch.status() >= 0; }));
        EXPECT_EQ(scratch.status(), 0);
        ASSERT_TRUE(s.wait_quiet(200));
        EXPECT_TRUE(own_colours(s));
        for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.row_text(r), "") << s.screen_text();
    }
}

// A completed upgrade leaves its progress lines in the window as plain
// text in the terminal's own colours.
TEST_F(ScreenTest, ACompletedUpgradeLeavesPlainText) {
    make_sockets();
    scratch.make_menus();
    vt::Session s(options(CARVOLT_PATH));
    ASSERT_TRUE(s.wait_for_text(0, "Press"));
    s.enter();
    ASSERT_TRUE(s.wait_for_text(0, "Enter Menu Name"));
    s.send_text("sales");
    s.enter();
    ASSERT_TRUE(wait_until([&] { return scratch.status() >= 0; }));
    EXPECT_EQ(scratch.status(), 0);
    ASSERT_TRUE(s.wait_for_text(0, "Completed"));
    ASSERT_TRUE(s.wait_quiet(200));
    EXPECT_TRUE(own_colours(s));
}

TEST_F(ScreenTest, UpgradePromptShowsItsCursorAndCompletes) {
    make_sockets();
    scratch.make_menus();
    vt::Session s(options(CARVOLT_PATH));
    ASSERT_TRUE(s.wait_for_text(0, "Press"));
    EXPECT_TRUE(all_cells_coloured(s, 1, 25));
    s.enter();
    ASSERT_TRUE(s.wait_for_text(0, "Enter Menu Name"));
    ASSERT_TRUE(s.wait_quiet(200));
    EXPECT_TRUE(s.cursor_visible());
    s.send_text("sales");
    s.enter();
    ASSERT_TRUE(wait_until([&] { return scratch.status() >= 0; }));
    EXPECT_EQ(scratch.status(), 0);
    EXPECT_TRUE(fs::exists(scratch.dir / "SALES.BKP"));
}

}  // namespace
