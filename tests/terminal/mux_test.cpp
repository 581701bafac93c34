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

// One cell of a captured pane: its text and whether its colours were set.
struct PaneCell {
    // The UTF-8 bytes of one character, so up to four chars.
    std::string glyph;
    bool fg_set = false, bg_set = false;
};
using PaneRow = std::vector<PaneCell>;

// Parses `capture-pane -e` output: the SGR sequences change the colours,
// which carry on from row to row. Rows shorter than the pane were cut after
// cells in the default colours.
std::vector<PaneRow> parse_capture(const std::string& text) {
    std::vector<PaneRow> rows(1);
    // Declared outside the loop and not reset at a newline, because a row may rely on colours set
    // in an earlier one.
    bool fg = false, bg = false;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            rows.emplace_back();
            ++i;
            continue;
        }
        if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
            // Every ESC [ sequence is taken to be SGR and to end at the next m; one that is cut
            // off ends the parse with the cells found so far.
            size_t end = text.find('m', i);
            if (end == std::string::npos) break;
            std::string params = text.substr(i + 2, end - i - 2);
            std::vector<int> p;
            size_t at = 0;
            // The <= lets an empty list through once, so ESC[m yields a single 0 and acts as a
            // reset. An empty field between semicolons likewise counts as 0.
            while (at <= params.size()) {
                size_t semi = params.find(';', at);
                if (semi == std::string::npos) semi = params.size();
                p.push_back(semi > at ? std::atoi(params.substr(at, semi - at).c_str()) : 0);
                at = semi + 1;
            }
            for (size_t k = 0; k < p.size(); ++k) {
                int v = p[k];
                if (v == 0) fg = bg = false;
                else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) fg = true;
                else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) bg = true;
                else if (v == 39) fg = false;
                else if (v == 49) bg = false;
                else if (v == 38 || v == 48) {
                    (v == 38 ? fg : bg) = true;
                    // Steps over the colour's own arguments: two for 38;5;n, four for 38;2;r;g;b.
                    // In 38;5;0;48;5;7, k goes from 0 to 2 and the loop's ++k lands on 48; without
                    // the skip, the 0 would be read as a reset.
                    k += (k + 1 < p.size() && p[k + 1] == 5) ? 2 : 4;
                }
            }
            i = end + 1;
            continue;
        }
        // The lead byte gives the length of the UTF-8 character: 0xE2, which starts the
        // box-drawing characters, gives 3. One character makes one cell, so row sizes equal
        // columns only for single-width text.
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        rows.back().push_back({text.substr(i, len), fg, bg});
        i += len;
    }
    // The newline after the last row has opened one more, empty row. Empty input ends up with no
    // rows at all.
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

class Tmux {
public:
    // A socket and configuration of its own keep this server apart from one the user is running.
    // With the status line off, all the rows asked for belong to the program.
    Tmux(const Scratch& scratch, const std::string& program, int cols = 80, int rows = 25)
        : sock_((scratch.dir / "tmux.sock").string()), rows_(rows), cols_(cols) {
        fs::path conf = scratch.dir / "tmux.conf";
        testfiles::write_file(conf,
                              "set -g default-terminal tmux-256color\n"
                              "set -g status off\n"
                              "set -g escape-time 10\n");
        // The program's command passes through nested shells: the one std::system starts, the one
        // tmux starts, and the inner sh -c. Each layer removes one level of quoting, hence shq
        // around a string that already contains shq.
        std::string cmd = "env LC_ALL=C.UTF-8 tmux -S " + shq(sock_) + " -f " + shq(conf.string()) +
                          " new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " +
                          shq("env LC_ALL=C.UTF-8 sh -c " + shq(scratch.command(program)));
        started_ = std::system(cmd.c_str()) == 0;
    }
    // Stops the server and whatever still runs in it, such as the trailing sleep. A Tmux local to
    // a test is destroyed before the fixture's scratch directory, so the socket is still there to
    // reach the server.
    ~Tmux() { (void)std::system(("tmux -S " + shq(sock_) + " kill-server 2>/dev/null").c_str()); }
    bool started() const { return started_; }

    // send-keys with tmux's own key names (F1, PageDown, Escape, Enter) or,
    // with `literal`, the text as typed.
    void keys(const std::string& names, bool literal = false) {
        // The names go into the shell line unquoted, so several keys can be given with spaces
        // between them, but text with characters special to the shell must come already quoted.
        std::string cmd = "tmux -S " + shq(sock_) + " send-keys -t 0 " + (literal ? "-l " : "") + names;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    std::vector<PaneRow> capture() const {
        // -e keeps the colour sequences and -N the trailing spaces; without -N, coloured blanks at
        // the end of a row would be missing and the row would seem too short.
        return parse_capture(run_output("tmux -S " + shq(sock_) + " capture-pane -p -e -N -t 0"));
    }
    std::string text(int row) const {
        auto rows = capture();
        // Rows count from 1, and a row beyond the capture reads as empty text, so a poll just
        // tries again.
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
        // All rows are judged from one capture, so a redraw during the check cannot mix two
        // screens.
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
    Tmux t(scratch, scratch.copy_viewer());
    ASSERT_TRUE(t.started());
    // new-session -d returns at once, so the status row has to show up before the colours mean
    // anything.
    ASSERT_TRUE(t.wait_for_text(25, "Top Of File")) << t.text(25);
    EXPECT_TRUE(t.all_cells_coloured(1, 25));
    t.keys("PageDown");
    ASSERT_TRUE(t.wait_for_text(25, "Mid Of File")) << t.text(25);
    t.keys("F1");
    ASSERT_TRUE(t.wait_for_text(25, "LUMEDA.TXT: F6:Dump Text")) << t.text(25);
    EXPECT_TRUE(t.all_cells_coloured(1, 25));
    t.keys("F1");
    ASSERT_TRUE(t.wait_for_text(25, "Mid Of File")) << t.text(25);
    t.keys("Escape");
    ASSERT_TRUE(wait_until([&] { return scratch.status() >= 0; }));
    EXPECT_EQ(scratch.status(), 0);
}

TEST_F(TmuxTest, UpgradeRunsThroughWithExplicitColours) {
    scratch.make_menus();
    Tmux t(scratch, CARVOLT_PATH);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(wait_until([&] { return t.contains("Press"); })) << t.text(12);
    EXPECT_TRUE(t.all_cells_coloured(1, 25));
    t.keys("Enter");
    ASSERT_TRUE(wait_until([&] { return t.contains("Enter Menu Name"); }));
    // Sent literally, so it is typed letter by letter; Enter needs a call of its own, since -l
    // would type the word.
    t.keys("sales", true);
    t.keys("Enter");
    ASSERT_TRUE(wait_until([&] { return scratch.status() >= 0; }));
    EXPECT_EQ(scratch.status(), 0);
    EXPECT_TRUE(fs::exists(scratch.dir / "SALES.BKP"));
    // Compares sizes only: the upgraded menu must be as long as the new one.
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
        // The start page would otherwise cover the program until a key is pressed.
        testfiles::write_file(scratch.dir / "screenrc",
                              "startup_message off\nterm screen-256color\nvbell off\nmaptimeout 10\n");
    }
    vt::Options options(const std::string& program) {
        vt::Options o;
        o.program = "/usr/bin/screen";
        // The command is one argument here, so it needs no extra quoting as it does for tmux. The
        // process id keeps session names of parallel runs apart.
        o.args = {"-c", (scratch.dir / "screenrc").string(), "-S", "muxtest" + std::to_string(::getpid()),
                  "sh", "-c", scratch.command(program)};
        o.env = {{"LC_ALL", "C.UTF-8"}, {"SCREENDIR", (scratch.dir / "sockets").string()}};
        o.cwd = scratch.dir.string();
        return o;
    }
    // Every cell of rows first..last shows in explicit colours.
    static testing::AssertionResult all_cells_coloured(const vt::Session& s, int first, int last) {
        for (int r = first; r <= last; ++r)
            for (int c = 1; c <= s.cols(); ++c) {
                vt::Cell cell = s.cell(c, r);
                // An index of -1 stands for the terminal's default colour, and either one fails
                // the cell.
                if (cell.fg_index == -1 || cell.bg_index == -1)
                    return testing::AssertionFailure() << "row " << r << " column " << c
                                                       << " in default colours: " << s.row_text(r);
            }
        return testing::AssertionSuccess();
    }
    Scratch scratch;
};

TEST_F(ScreenTest, ViewerPagesWithExplicitColoursAndLeaves) {
    fs::create_directory(scratch.dir / "sockets", scratch.dir);
    // GNU screen accepts a socket directory only with mode 0700, which is what owner_all sets.
    fs::permissions(scratch.dir / "sockets", fs::perms::owner_all);
    vt::Session s(options(scratch.copy_viewer()));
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
}

TEST_F(ScreenTest, UpgradePromptShowsItsCursorAndCompletes) {
    fs::create_directory(scratch.dir / "sockets", scratch.dir);
    fs::permissions(scratch.dir / "sockets", fs::perms::owner_all);
    scratch.make_menus();
    vt::Session s(options(CARVOLT_PATH));
    ASSERT_TRUE(s.wait_for_text(0, "Press"));
    EXPECT_TRUE(all_cells_coloured(s, 1, 25));
    s.enter();
    ASSERT_TRUE(s.wait_for_text(0, "Enter Menu Name"));
    // Lets the drawing settle first, since the cursor may be hidden or moved while output is still
    // arriving.
    ASSERT_TRUE(s.wait_quiet(200));
    EXPECT_TRUE(s.cursor_visible());
    s.send_text("sales");
    s.enter();
    ASSERT_TRUE(wait_until([&] { return scratch.status() >= 0; }));
    EXPECT_EQ(scratch.status(), 0);
    EXPECT_TRUE(fs::exists(scratch.dir / "SALES.BKP"));
}

}  // namespace
