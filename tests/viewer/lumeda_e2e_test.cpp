// lumeda end to end: a copy of the built executable in a scratch directory,
// run in a pseudo-terminal and read through a terminal emulator.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pc/cp437.h"
#include "test_files.h"
#include "vt_session.h"

namespace fs = std::filesystem;

namespace {

// Each status string is 78 characters long, so the space and the block glyph that page() appends
// take columns 79 and 80. The gaps stand where keys unavailable at that position would be listed,
// and since rows are compared exactly, a changed space breaks the tests that use page().
const std::string STATPGDN = " Top Of File:       End,       PgDn,          DnArrow,     F1:Switch, Esc:Exit";
const std::string STATDFLT = " Mid Of File: Home, End, PgUp, PgDn, UpArrow, DnArrow,     F1:Switch, Esc:Exit";
const std::string STATPGUP = " End Of File: Home,      PgUp,       UpArrow,              F1:Switch, Esc:Exit";
const std::string PROMPT =
    " LUMEDA.TXT: F6:Dump Text, F9:Load Text (79 X 276),        F1:Switch, Esc:Exit";

using testfiles::read_file;
using testfiles::write_file;
// Strips spaces only, not tabs or line ends. A line made of nothing but spaces becomes empty,
// which is also what page() expects for rows past the end of a document.
std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The shipped document's source, UTF-8, one string per line (0: the title).
std::vector<std::string> shipped_lines() {
    std::vector<std::string> lines;
    // getline drops the LF, and a final LF adds no extra entry. A file that can't be opened yields
    // an empty vector, which the size check in SetUp turns into a failure.
    std::ifstream in(LUMEDA_DOC);
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    return lines;
}
// The document in code page 437, as a dump writes it.
std::string shipped_dump() {
    std::string s;
    for (const std::string& l : shipped_lines()) {
        // The bytes are copied unchanged into a char8_t string, since the conversion takes UTF-8
        // text. Calling value() insists that the conversion succeeded, so the expected dump can't
        // silently lose a line.
        std::u8string u(l.begin(), l.end());
        // The last line gets its CR LF too, so the byte comparisons with a dump also check how the
        // dumped file ends.
        s += cp437_at_run_time(u).value().str() + "\r\n";
    }
    return s;
}

int run_shell(const std::string& cmd) {
    // system() returns a wait status, not an exit code. A command ended by a signal gives -1,
    // which no exit code from 0 to 255 can equal, so a comparison with 0 fails as it should.
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Gives each test its own scratch directory and its own copy of the executable. The viewer stores
// loaded text by replacing its own file, so a shared copy would carry one test's document into the
// next. `exe` is the copy and LUMEDA_EXE the built file, which the tests read and copy but don't
// write.
class Lumeda : public ::testing::Test {
protected:
    fs::path dir;
    fs::path exe;
    std::vector<std::string> doc = shipped_lines();

    void SetUp() override {
        // mkdtemp writes the generated name over the X characters, so the template has to be a
        // writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/lumeda_e2e_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        exe = dir / "lumeda";
        fs::copy_file(LUMEDA_EXE, exe);
        // 162 entries are the title at index 0 and 161 text lines, exactly 7 pages of 23. The line
        // numbers 139, 144 and 116 in the paging tests follow from this, so a change in the
        // document's length has to stop here first.
        ASSERT_EQ(doc.size(), 162u);
    }
    void TearDown() override {
        // With an error_code, remove_all reports a failed cleanup through `ec` instead of throwing
        // out of TearDown.
        std::error_code ec;
        ::chmod(exe.c_str(), 0755);
        fs::remove_all(dir, ec);
    }

    // Program and working directory are separate because the viewer uses them for different
    // things: text files are read and dumped in the working directory, while the self-update goes
    // to wherever the executable lies.
    vt::Options options(const fs::path& program, const fs::path& cwd) {
        vt::Options o;
        o.program = program.string();
        o.cwd = cwd.string();
        return o;
    }
    std::unique_ptr<vt::Session> start() { return start_at(exe, dir); }
    std::unique_ptr<vt::Session> start_at(const fs::path& program, const fs::path& cwd) {
        auto s = std::make_unique<vt::Session>(options(program, cwd));
        // "Of File:" is common to the three status lines, so this holds at any position in the
        // text. It has to be an EXPECT, because ASSERT can't be used in a function that returns a
        // value; the session is returned even when the wait failed.
        EXPECT_TRUE(s->wait_for_text(25, "Of File:"));
        return s;
    }

    // Waits until rows 2..24 show the document from line `top` and row 25
    // reads `status`.
    static testing::AssertionResult page(vt::Session& s, const std::vector<std::string>& lines, int top,
                                         const std::string& status) {
        // Polls instead of looking once, since the output arrives piece by piece and a single look
        // could see half a redraw. Rows and status must all match in the same look.
        return s.wait_until(
            [&] {
                // U+2588 is the full block in column 80. Checking row 25 first also rejects a
                // screen that still shows the prompt or a message there.
                if (s.row_text(25) != status + " \u2588") return false;
                for (int r = 2; r <= 24; ++r) {
                    size_t line = static_cast<size_t>(top + r - 2);
                    // Rows past the end must be blank, not left over from the page before. With 31
                    // entries and top 24, row 8 shows index 30 and rows 9 to 24 must be empty.
                    std::string want = line < lines.size() ? rtrim(lines[line]) : "";
                    if (s.row_text(r) != want) return false;
                }
                return true;
            },
            "page at line " + std::to_string(top) + " with status '" + status + "'");
    }
    // Repeated keys are sent without waiting for a redraw in between, so the caller has to wait
    // for the final page itself.
    static void key(vt::Session& s, vt::Key k, int times = 1) {
        for (int i = 0; i < times; ++i) s.send_key(k);
    }
    static std::string title_row(const std::string& title) { return rtrim(title); }
};

// Cells are addressed by column first, then row. The title and status bars use colour 11 on 1 and
// the text 15 on 0. Column 79 of the status row still has the bar's background, while column 80 of
// the title row is back to 0, so the title bar ends at column 79.
TEST_F(Lumeda, FirstScreenShowsTitleFirstPageAndTopStatusInTheirColours) {
    auto s = start();
    ASSERT_TRUE(page(*s, doc, 1, STATPGDN));
    EXPECT_EQ(s->row_text(1), rtrim(doc[0]));
    vt::Cell title = s->cell(1, 1), status = s->cell(1, 25), text = s->cell(2, 2);
    EXPECT_EQ(vt::pc_foreground(title), 11);
    EXPECT_EQ(vt::pc_background(title), 1);
    EXPECT_EQ(vt::pc_foreground(status), 11);
    EXPECT_EQ(vt::pc_background(status), 1);
    EXPECT_EQ(vt::pc_background(s->cell(79, 25)), 1);
    EXPECT_EQ(vt::pc_foreground(text), 15);
    EXPECT_EQ(vt::pc_background(text), 0);
    vt::Cell block = s->cell(80, 25);
    // 219 is the code page 437 number of the full block, the same glyph that page() looks for as
    // U+2588.
    EXPECT_EQ(block.cp437, 219);
    EXPECT_EQ(vt::pc_background(s->cell(80, 1)), 0);
    s->esc();
    ASSERT_TRUE(s->wait_exit());
    EXPECT_EQ(s->status().code, 0);
    EXPECT_TRUE(s->terminal_restored());
}

TEST_F(Lumeda, PgDnStepsThroughThePagesToTheLastOne) {
    auto s = start();
    struct {
        int top;
        const std::string& status;
    } steps[] = {{24, STATDFLT}, {47, STATDFLT}, {70, STATDFLT}, {93, STATDFLT},
                 {116, STATDFLT}, {139, STATPGUP}, {139, STATPGUP}};
    // Counted before any key is sent, so the comparison at the end covers the refused PgDn as well
    // as the moves.
    int bells = s->bells();
    for (auto& st : steps) {
        key(*s, vt::Key::PgDn);
        ASSERT_TRUE(page(*s, doc, st.top, st.status));
    }
    key(*s, vt::Key::PgUp);
    ASSERT_TRUE(page(*s, doc, 116, STATDFLT));
    key(*s, vt::Key::Home);
    ASSERT_TRUE(page(*s, doc, 1, STATPGDN));
    key(*s, vt::Key::End);
    ASSERT_TRUE(page(*s, doc, 139, STATPGUP));
    // A bell could still be on its way after the last page matched. The quiet period lets it
    // arrive before the count is compared.
    EXPECT_TRUE(s->wait_quiet(100));
    EXPECT_EQ(s->bells(), bells);
}

// Arrow keys move the top off the page grid, and paging keeps that offset instead of snapping back
// to it. The End page is then reached by a correction and not by a full step of 23.
TEST_F(Lumeda, DownFiveTimesThenPgDnReaches144AndFallsBackTo139) {
    auto s = start();
    ASSERT_TRUE(page(*s, doc, 1, STATPGDN));
    key(*s, vt::Key::Down, 5);
    ASSERT_TRUE(page(*s, doc, 6, STATPGDN));  // arrows leave the status line alone
    int tops[] = {29, 52, 75, 98, 121, 144};
    for (int top : tops) {
        key(*s, vt::Key::PgDn);
        ASSERT_TRUE(page(*s, doc, top, STATDFLT));
    }
    key(*s, vt::Key::PgDn);
    ASSERT_TRUE(page(*s, doc, 139, STATPGUP));
}

TEST_F(Lumeda, RefusedArrowsAreSilentAndUnknownKeysBeep) {
    auto s = start();
    ASSERT_TRUE(page(*s, doc, 1, STATPGDN));
    // Output from the start must have settled before the bells are counted, or a late one would be
    // blamed on the first arrow.
    ASSERT_TRUE(s->wait_quiet(100));
    int bells = s->bells();
    key(*s, vt::Key::Up);
    // Silence can only be shown by waiting: the count is compared after 200 ms without output, not
    // right after the key is sent.
    ASSERT_TRUE(s->wait_quiet(200));
    EXPECT_EQ(s->bells(), bells);
    key(*s, vt::Key::End);
    ASSERT_TRUE(page(*s, doc, 139, STATPGUP));
    key(*s, vt::Key::Down);
    ASSERT_TRUE(s->wait_quiet(200));
    EXPECT_EQ(s->bells(), bells);
    EXPECT_TRUE(page(*s, doc, 139, STATPGUP));

    const vt::Key beeping[] = {vt::Key::Enter, vt::Key::Tab, vt::Key::F2, vt::Key::F10};
    for (vt::Key k : beeping) {
        key(*s, k);
        ASSERT_TRUE(s->wait_until([&] { return s->bells() > bells; }, "a beep"));
        // The new count becomes the baseline, so each key in the list has to ring for itself and
        // can't pass on the bell of the key before.
        bells = s->bells();
    }
    s->send("a");
    ASSERT_TRUE(s->wait_until([&] { return s->bells() > bells; }, "a beep for a letter"));
    // Alt with a key (Esc and the key at once) is a key like any other.
    for (const char* alt : {"\x1bx", "\x1bQ", "\x1b" "1"}) {
        // A fresh baseline for each sequence. In the last one the literal is split after the
        // escape character, because a hex escape takes in as many hex digits as follow and would
        // swallow the 1.
        bells = s->bells();
        s->send(alt);
        ASSERT_TRUE(s->wait_until([&] { return s->bells() > bells; }, "a beep for Alt"));
    }
    EXPECT_FALSE(s->status().ended) << "Alt is not Esc";
    EXPECT_TRUE(page(*s, doc, 139, STATPGUP));
}

TEST_F(Lumeda, F1ShowsThePromptAndF6DumpsTheDocumentByteForByte) {
    auto s = start();
    key(*s, vt::Key::F1);
    ASSERT_TRUE(s->wait_for_text(25, PROMPT));
    // The wait only needs the prompt to appear somewhere in the row. This comparison also rules
    // out remains of the longer or shorter text that stood there before.
    EXPECT_EQ(s->row_text(25), PROMPT + " \u2588");
    s->send("x");  // other keys keep the prompt
    ASSERT_TRUE(s->wait_quiet(150));
    EXPECT_EQ(s->row_text(25), PROMPT + " \u2588");
    key(*s, vt::Key::F6);
    // While the prompt is up row 25 can't equal a status line, so this match means the viewer has
    // left the prompt. The dumped file is read only after that.
    ASSERT_TRUE(page(*s, doc, 1, STATPGDN));
    EXPECT_EQ(read_file(dir / "LUMEDA.TXT"), shipped_dump());
    // Nothing stood under the name before the first dump, so there was nothing to keep as a
    // backup.
    EXPECT_FALSE(fs::exists(dir / "LUMEDA.BAK"));

    // With a file already there, the dump must move its contents to LUMEDA.BAK and write a new
    // LUMEDA.TXT, so an edited text survives an F6 pressed by mistake.
    write_file(dir / "LUMEDA.TXT", "edited\r\n");
    key(*s, vt::Key::F1);
    ASSERT_TRUE(s->wait_for_text(25, PROMPT));
    key(*s, vt::Key::F6);
    ASSERT_TRUE(page(*s, doc, 1, STATPGDN));
    EXPECT_EQ(read_file(dir / "LUMEDA.BAK"), "edited\r\n");
    EXPECT_EQ(read_file(dir / "LUMEDA.TXT"), shipped_dump());
    s->esc();
    ASSERT_TRUE(s->wait_exit());
    EXPECT_EQ(s->status().code, 0);
}

TEST_F(Lumeda, DumpGoesToTheCurrentDirectoryWhereverTheExecutableLies) {
    // The working directory lies below the one with the executable. A dump that followed the
    // executable's path would therefore land in `dir`, where the last check looks for it.
    fs::path work = dir / "work";
    fs::create_directory(work);
    auto s = start_at(exe, work);
    key(*s, vt::Key::F1);
    ASSERT_TRUE(s->wait_for_text(25, PROMPT));
    key(*s, vt::Key::F6);
    ASSERT_TRUE(page(*s, doc, 1, STATPGDN));
    EXPECT_EQ(read_file(work / "LUMEDA.TXT"), shipped_dump());
    EXPECT_FALSE(fs::exists(dir / "LUMEDA.TXT"));
}

// An executable named in UTF-8, in a directory named in UTF-8: NAME is its
// first 8 characters, never a cut inside one, and NAME.TXT is UTF-8 on the
// disk; its self-update finds the executable through those directories.
TEST_F(Lumeda, AUtf8ExecutableNameGivesItsFirstEightCharacters) {
    fs::path home = dir / "d\xC3\xA9p\xC3\xB4t";             // dépôt
    fs::create_directory(home);
    fs::path program = home / "gem\xC3\xBCsekiste";           // gemüsekiste
    fs::copy_file(exe, program);
    // The first eight characters, "gemüseki", take nine bytes in UTF-8, so a cut after eight bytes
    // would lose the final i. The ASCII letters become capitals and the ü stays as it is.
    const std::string text_name = "GEM\xC3\xBCSEKI.TXT";      // GEMüSEKI.TXT
    {
        // The executable lies in `home` but the session runs in `dir`. The text files are thus
        // expected in `dir`, while the update on Esc has to go through the accented directory
        // name.
        auto s = start_at(program, dir);
        key(*s, vt::Key::F1);
        ASSERT_TRUE(s->wait_for_text(25, " " + text_name + ": F6:Dump Text")) << s->row_text(25);
        key(*s, vt::Key::F6);
        ASSERT_TRUE(page(*s, doc, 1, STATPGDN));
        EXPECT_EQ(read_file(dir / text_name), shipped_dump());
        write_file(dir / text_name, "Stored through UTF-8 names\r\n");
        key(*s, vt::Key::F1);
        ASSERT_TRUE(s->wait_for_text(25, text_name));
        key(*s, vt::Key::F9);
        ASSERT_TRUE(s->wait_for_text(1, "Stored through UTF-8 names"));
        s->esc();
        ASSERT_TRUE(s->wait_exit());
        EXPECT_EQ(s->status().code, 0);
    }
    // A second process has only the executable in common with the first screen's memory, so its
    // title shows that the Esc above really stored the text.
    auto s = start_at(program, dir);
    EXPECT_EQ(s->row_text(1), "Stored through UTF-8 names");
    s->esc();
    ASSERT_TRUE(s->wait_exit());
}

TEST_F(Lumeda, F9WithAMissingFileSaysSoAndKeepsThePage) {
    auto s = start();
    key(*s, vt::Key::PgDn);
    ASSERT_TRUE(page(*s, doc, 24, STATDFLT));
    key(*s, vt::Key::F1);
    ASSERT_TRUE(s->wait_for_text(25, PROMPT));
    key(*s, vt::Key::F9);
    ASSERT_TRUE(s->wait_for_text(25, "\u00bb\u00bb\u2550\u2550\u00bb File Not Found: LUMEDA.TXT, Press \"ENTER\"."));
    s->send("z");
    ASSERT_TRUE(page(*s, doc, 24, STATDFLT));
    s->esc();
    ASSERT_TRUE(s->wait_exit());
    EXPECT_EQ(s->status().code, 0);
}

// One input file and the screen it must lead to. `warning` says whether the load stops at a
// message that has to be answered before the status line returns; `rows` starts with the title row
// and may cover just the top of the screen.
struct LoadCase {
    const char* what;
    std::string bytes;
    bool warning;
    std::vector<std::string> rows;  // expected rows 1..n after the load
};

TEST_F(Lumeda, F9LoadsTextFilesOfEveryShape) {
    std::string l278;
    // 278 lines are a title and 277 text lines, one more than the 276 that the prompt names as the
    // limit. This is what brings up the warning.
    for (int i = 0; i < 278; ++i) l278 += "Line " + std::to_string(i) + "\r\n";
    std::string lf = "first\nsecond\nthird\n";
    // The long line has 79 + 5 characters: the five beyond column 79 are dropped and don't flow
    // into the next row. Ctrl-Z ends the text in mid-line, so "half" is kept and "lost" is not.
    // For LF only, a line feed moves down without going back to column 1, so "second" starts after
    // 5 columns and "third" after 5 + 6 = 11.
    const LoadCase cases[] = {
        {"long line", "Title\r\n" + std::string(79, 'a') + "bcdef\r\nnext\r\n", false,
         {"Title", std::string(79, 'a'), "next"}},
        {"Ctrl-Z", "Title\r\nkept\r\nhalf\x1A" "gone\r\nlost\r\n", false, {"Title", "kept", "half", ""}},
        // The title holds the LFs, and the console acts on them when it
        // writes the title bar; the document lines are empty.
        {"LF only", lf, false, {"first", "     second", "           third", "", "", ""}},
        {"278 lines", l278, true, {"Line 0", "Line 1", "Line 2"}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir / "LUMEDA.TXT", c.bytes);
        // Each case starts a new process from the same `exe`. That works because the cases end
        // with Ctrl-C, which doesn't store the loaded text; with Esc the next case would start
        // with this one's document.
        auto s = start();
        key(*s, vt::Key::F1);
        ASSERT_TRUE(s->wait_for_text(25, PROMPT));
        key(*s, vt::Key::F9);
        if (c.warning) {
            ASSERT_TRUE(s->wait_for_text(25, "Warning: Text may be lost!  Press \"ENTER\"."));
            key(*s, vt::Key::F9);  // F9 answers: back to line 1
        }
        ASSERT_TRUE(s->wait_for_text(25, "Of File:"));
        ASSERT_TRUE(s->wait_until(
            [&] {
                for (size_t i = 0; i < c.rows.size(); ++i)
                    if (s->row_text(static_cast<int>(i) + 1) != c.rows[i]) return false;
                return true;
            },
            "the loaded text"));
        s->ctrl_c();
        ASSERT_TRUE(s->wait_exit());
        EXPECT_EQ(s->status().code, 0);
    }
}

TEST_F(Lumeda, EscAfterALoadStoresTheTextForTheNextRun) {
    std::string text = "New title for the next run\r\n";
    for (int i = 1; i <= 30; ++i) text += "new line " + std::to_string(i) + "\r\n";
    // A title and 30 lines: more than the 23 rows of a page, so that the next run also has to page
    // through the stored text.
    write_file(dir / "LUMEDA.TXT", text);
    {
        // The inner scope ends the first session before the executable is inspected and started
        // again.
        auto s = start();
        key(*s, vt::Key::F1);
        ASSERT_TRUE(s->wait_for_text(25, PROMPT));
        key(*s, vt::Key::F9);
        ASSERT_TRUE(s->wait_for_text(1, "New title for the next run"));
        s->esc();
        ASSERT_TRUE(s->wait_exit());
        EXPECT_EQ(s->status().code, 0);
        EXPECT_TRUE(s->terminal_restored());
    }
    EXPECT_EQ(run_shell(std::string(LUMEDA_RECSTAMP) + " --check " + exe.string() + " >/dev/null"), 0);
    // The update builds its new copy beside the executable; after a successful one, nothing may
    // remain under this name.
    EXPECT_FALSE(fs::exists(dir / ".lumeda.new"));
    // copy_file carried the built file's permissions over to `exe`, so the built file still tells
    // what the replaced one must have.
    EXPECT_TRUE(fs::status(exe).permissions() == fs::status(LUMEDA_EXE).permissions());
    // With the text file gone, what the next run shows can only come from the executable itself.
    fs::remove(dir / "LUMEDA.TXT");
    auto s = start();
    std::vector<std::string> loaded = {"New title for the next run"};
    for (int i = 1; i <= 30; ++i) loaded.push_back("new line " + std::to_string(i));
    EXPECT_EQ(s->row_text(1), loaded[0]);
    ASSERT_TRUE(page(*s, loaded, 1, STATPGDN));
    key(*s, vt::Key::End);
    ASSERT_TRUE(page(*s, loaded, 24, STATPGUP));  // 46 lines: two pages
}

TEST_F(Lumeda, EscWithoutALoadAndCtrlCAfterALoadLeaveTheExecutableAlone) {
    std::string before = read_file(exe);
    // The file is there in both cases, so the unchanged executable is due to the way the run ends
    // and not to a lack of text to load.
    write_file(dir / "LUMEDA.TXT", "Something else\r\n");
    struct {
        const char* what;
        bool load;
        vt::Key leave;
    } cases[] = {{"Esc, no load", false, vt::Key::Esc}, {"Ctrl-C after a load", true, vt::Key::CtrlC}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = start();
        key(*s, vt::Key::F1);
        ASSERT_TRUE(s->wait_for_text(25, PROMPT));
        if (c.load) {
            key(*s, vt::Key::F9);
            ASSERT_TRUE(s->wait_for_text(1, "Something else"));
        } else {
            // Enter leaves the prompt and brings the status line back, unlike the letter typed in
            // the dump test, which keeps the prompt.
            key(*s, vt::Key::Enter);
            ASSERT_TRUE(s->wait_for_text(25, "Top Of File"));
        }
        key(*s, c.leave);
        ASSERT_TRUE(s->wait_exit());
        EXPECT_EQ(s->status().code, 0);
        EXPECT_TRUE(s->terminal_restored());
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both executables in full when
        // they differ.
        EXPECT_TRUE(read_file(exe) == before);
    }
}

// Loads LUMEDA.TXT and leaves with Esc, which starts the self-update.
void load_and_leave(vt::Session& s) {
    s.send_key(vt::Key::F1);
    ASSERT_TRUE(s.wait_for_text(25, "F6:Dump Text"));
    s.send_key(vt::Key::F9);
    ASSERT_TRUE(s.wait_for_text(25, "Of File:"));
    s.esc();
}

TEST_F(Lumeda, DamagedTagReportsFileCorruptedAndExits7) {
    std::string bytes = read_file(exe);
    // The tag as it stands in the executable's bytes: the leading 0x1E and then the text in code
    // page 437, not UTF-8. The search for it would fail with the UTF-8 form of the « and »
    // characters.
    std::string tag = "\x1E" + cp437(u8"Lumeda «» V1.20 «» 11 Nov 1988").str();
    size_t at = bytes.find(tag);
    ASSERT_NE(at, std::string::npos);
    // Offset 0 is the 0x1E byte and offsets 1 to 5 spell "Lumed", so this turns "Lumeda" into
    // "LumeXa". The file keeps its length, and the viewer still starts and loads; the damage comes
    // to light in the update.
    bytes[at + 5] = 'X';
    write_file(exe, bytes);
    write_file(dir / "LUMEDA.TXT", "Loaded\r\n");
    auto s = start();
    load_and_leave(*s);
    ASSERT_TRUE(s->wait_exit());
    EXPECT_EQ(s->status().code, 7);
    // Written at the cursor behind the status text (column 80), so the
    // line wraps there.
    EXPECT_TRUE(s->wait_until(
        [&] { return joined_screen(*s).find("File corrupted: Re-load from distribution disk!") != std::string::npos; },
        "the File corrupted line"));
    EXPECT_TRUE(read_file(exe) == bytes);
}

TEST_F(Lumeda, ReadOnlyExecutableIsFatalError5AndUnchanged) {
    ::chmod(exe.c_str(), 0555);
    // Read after the mode change and before the run. TearDown makes the file writable again.
    std::string before = read_file(exe);
    write_file(dir / "LUMEDA.TXT", "Loaded\r\n");
    auto s = start();
    load_and_leave(*s);
    ASSERT_TRUE(s->wait_exit());
    EXPECT_EQ(s->status().code, 5);
    EXPECT_TRUE(s->wait_for_text(0, "Runtime error 005 at "));
    EXPECT_TRUE(read_file(exe) == before);
}

TEST_F(Lumeda, CopyThatCannotBeWrittenGivesTheWriteErrorAndExits7) {
    std::string before = read_file(exe);
    write_file(dir / "LUMEDA.TXT", "Loaded\r\n");
    vt::Options o = options("/bin/sh", dir);
    // A file-size limit below the executable's size: the new copy cannot be
    // written whole.
    o.args = {"-c", "ulimit -f " + std::to_string(before.size() / 1024 / 2) + "; exec ./lumeda"};
    vt::Session s(o);
    ASSERT_TRUE(s.wait_for_text(25, "Top Of File"));
    load_and_leave(s);
    ASSERT_TRUE(s.wait_for_text(25, "Write Error: Re-load from distribution disk! \u00ab"));
    // A position of 0 means the message starts in the first column of the row, in place of the
    // status text.
    EXPECT_TRUE(s.row_text(25).find("\u00bb\u00bb\u2550\u2550\u00bb Write Error") == 0);
    s.send("\r");
    ASSERT_TRUE(s.wait_exit());
    // Going over a file-size limit raises SIGXFSZ, whose default action ends the process. An exit
    // with code 7 after a message shows that the viewer met it as a failed write instead.
    EXPECT_EQ(s.status().code, 7);
    EXPECT_TRUE(read_file(exe) == before);
    EXPECT_FALSE(fs::exists(dir / ".lumeda.new"));
}

// Two documents whose every line names its document, so a mix shows.
std::string numbered_document(const std::string& name) {
    std::string s = name + " title\r\n";
    // 46 lines make two full pages of 23, so checking the first page and the End page covers every
    // line, with no blank row that could hide a mix.
    for (int i = 1; i <= 46; ++i) s += name + " line " + std::to_string(i) + "\r\n";
    return s;
}

TEST_F(Lumeda, UpdateKilledAtRandomMomentsLeavesTheOldOrTheNewText) {
    // How long an update takes here, from Esc to the end: the kills fall
    // anywhere in that span and a little beyond.
    write_file(dir / "LUMEDA.TXT", numbered_document("Timing"));
    auto t0 = std::chrono::steady_clock::now();
    {
        auto s = start();
        load_and_leave(*s);
        // Taken again right after Esc was sent, so starting and loading don't count. The variable
        // is declared outside the block because the span is computed after it.
        t0 = std::chrono::steady_clock::now();
        ASSERT_TRUE(s->wait_exit());
        ASSERT_EQ(s->status().code, 0);
    }
    auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    // The timing run stored its own text. The rounds must begin with the shipped document, as
    // `current` says.
    fs::copy_file(LUMEDA_EXE, exe, fs::copy_options::overwrite_existing);
    std::mt19937 rng(12345);
    // With a span of 40 ms, for example, the delays run from 0 to 50 ms, so some kills can come
    // after the update is complete. The fixed seed repeats the same sequence of random numbers,
    // though the moment each kill hits still depends on the machine.
    std::uniform_int_distribution<long> delay_us(0, span.count() * 5 / 4);
    // Two names take turns, so the text being stored differs from the one stored in the round
    // before and the title row tells them apart.
    const std::string names[] = {"Alpha", "Beta"};
    std::string current = "shipped";
    int changed = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string& next = names[round % 2];
        write_file(dir / "LUMEDA.TXT", numbered_document(next));
        {
            auto s = start();
            load_and_leave(*s);
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
            ::kill(s->pid(), SIGKILL);
            s->wait_exit();
        }
        // Removed before the restart, so the text shown can't have been picked up from the file.
        fs::remove(dir / "LUMEDA.TXT");
        // Whatever moment the kill came, the executable starts and shows one
        // whole document.
        auto s = start();
        ASSERT_TRUE(s->wait_quiet(50));
        std::string title = s->row_text(1);
        std::string shown;
        if (title == rtrim(doc[0]))
            shown = "shipped";
        else if (title == next + " title")
            shown = next;
        else if (title == names[(round + 1) % 2] + " title")
            shown = names[(round + 1) % 2];
        // None of the three known titles matched, which means a damaged title or an unknown
        // document.
        ASSERT_FALSE(shown.empty()) << "title row: " << title;
        // An update may take effect wholly or not at all. If round 0 was killed too early, for
        // instance, round 1 may show the shipped text or Beta, but not Alpha.
        ASSERT_TRUE(shown == current || shown == next) << shown;
        if (shown != "shipped") {
            std::vector<std::string> lines;
            std::string d = numbered_document(shown);
            // Cuts the text at each CR LF: q is the end of a line and the next one starts two
            // bytes later. The document ends with CR LF, so no line is left over after the last
            // match.
            for (size_t p = 0, q; (q = d.find("\r\n", p)) != std::string::npos; p = q + 2) lines.push_back(d.substr(p, q - p));
            ASSERT_TRUE(page(*s, lines, 1, STATPGDN));
            key(*s, vt::Key::End);
            ASSERT_TRUE(page(*s, lines, 24, STATPGUP));
        } else {
            ASSERT_TRUE(page(*s, doc, 1, STATPGDN));
        }
        if (shown != current) ++changed;
        // What this round left on disk is what the next one may fall back to, so it is carried
        // over whether or not the update took effect.
        current = shown;
        s->esc();
        ASSERT_TRUE(s->wait_exit());
        ASSERT_EQ(run_shell(std::string(LUMEDA_RECSTAMP) + " --check " + exe.string() + " >/dev/null"), 0);
    }
    // Not every kill came before the commit.
    EXPECT_GT(changed, 0);
}

// The installed executable, stripped or not, is stamped and works.
TEST_F(Lumeda, InstalledExecutableIsStampedAndUpdates) {
    for (bool strip : {false, true}) {
        SCOPED_TRACE(strip ? "stripped" : "not stripped");
        fs::path prefix = dir / (strip ? "stripped" : "plain");
        // The paths are quoted because the command goes through a shell. Each variant gets its own
        // prefix, so the second install can't overwrite or reuse the first.
        ASSERT_EQ(run_shell(std::string("\"") + CMAKE_COMMAND + "\" --install \"" + BUILD_DIR + "\" --component lumeda --prefix \"" +
                            prefix.string() + "\"" + (strip ? " --strip" : "") + " >/dev/null"),
                  0);
        fs::path installed = prefix / "bin" / "lumeda";
        ASSERT_TRUE(fs::exists(installed));
        EXPECT_TRUE(fs::exists(prefix / "share" / "man" / "man1" / "lumeda.1.gz"));
        if (strip) {
            // Without this size check an install that ignored --strip would pass, and the stripped
            // variant would go untested.
            EXPECT_LT(fs::file_size(installed), fs::file_size(LUMEDA_EXE));
        }
        EXPECT_EQ(run_shell(std::string(LUMEDA_RECSTAMP) + " --check " + installed.string() + " >/dev/null"), 0);

        write_file(dir / "LUMEDA.TXT", "Installed title\r\n");
        {
            auto s = start_at(installed, dir);
            // The installed file must still hold the shipped document before the update; otherwise
            // the title seen afterwards would prove little.
            ASSERT_TRUE(page(*s, doc, 1, STATPGDN));
            load_and_leave(*s);
            ASSERT_TRUE(s->wait_exit());
            EXPECT_EQ(s->status().code, 0);
        }
        auto s = start_at(installed, dir);
        EXPECT_TRUE(s->wait_for_text(1, "Installed title"));
    }
}

// ---------------------------------------------------------------------------
// The running executable: two runs, moved directories, leftovers, metadata,
// names like its own text files
// ---------------------------------------------------------------------------

std::string read_fd(int fd) {
    std::string out;
    char buf[65536];
    ssize_t n;
    for (off_t at = 0; (n = ::pread(fd, buf, sizeof buf, at)) > 0; at += n) out.append(buf, static_cast<size_t>(n));
    return out;
}

// Hidden names are included, since the iterator skips only the two dot entries. Comparing the
// whole set therefore also finds forgotten copies such as .lumeda.new.
std::set<std::string> names_in(const fs::path& d) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(d)) names.insert(e.path().filename().string());
    return names;
}

// Text after the last CR LF is not returned, so the input should end with one, as
// numbered_document() does.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t p = 0, q; (q = text.find("\r\n", p)) != std::string::npos; p = q + 2) lines.push_back(text.substr(p, q - p));
    return lines;
}

// lstat looks at the name itself and doesn't follow a symbolic link. A failure gives 0.
ino_t inode_of(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(Lumeda, ASecondRunAfterTheFirstReplacedTheFileStoresItsTextWholeAndNeverInPlace) {
    auto first = start();
    // Both runs start from the same file. When the second one updates, the name already leads to
    // the file that the first run put there, not to the one it was started from.
    auto second = start();
    write_file(dir / "LUMEDA.TXT", numbered_document("Alpha"));
    load_and_leave(*first);
    ASSERT_TRUE(first->wait_exit());
    ASSERT_EQ(first->status().code, 0);
    // The first run's result, held open: no later write may reach it.
    int held = ::open(exe.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // Contents and inode of the first run's result. While `held` is open its inode can't be freed,
    // so the second run's new file can't be given the same number by chance.
    std::string alpha = read_fd(held);
    ino_t alpha_inode = inode_of(exe);

    write_file(dir / "LUMEDA.TXT", numbered_document("Beta"));
    load_and_leave(*second);
    ASSERT_TRUE(second->wait_exit());
    EXPECT_EQ(second->status().code, 0);
    // The descriptor still refers to the first run's file, whatever the name now leads to. Writing
    // into that file would change these bytes; putting a new file under the name would not.
    EXPECT_EQ(read_fd(held), alpha) << "the first run's file was written in place";
    ::close(held);
    EXPECT_NE(inode_of(exe), alpha_inode) << "the file was not replaced by a new copy";
    EXPECT_EQ(run_shell(std::string(LUMEDA_RECSTAMP) + " --check " + exe.string() + " >/dev/null"), 0);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"lumeda", "LUMEDA.TXT"}));

    fs::remove(dir / "LUMEDA.TXT");
    auto s = start();
    std::vector<std::string> beta = lines_of(numbered_document("Beta"));
    ASSERT_TRUE(page(*s, beta, 1, STATPGDN));
    key(*s, vt::Key::End);
    ASSERT_TRUE(page(*s, beta, 24, STATPGUP));
}

// The viewer has to stay with the directory it was started from and not look up its path again at
// update time. Had it done so, the link would lead it to other/lumeda, a valid copy that it could
// update without an error.
TEST_F(Lumeda, ALinkSwappedInForTheDirectoryItStartedInIsNeverWrittenThrough) {
    fs::path started = dir / "started", other = dir / "other";
    fs::create_directory(started);
    fs::create_directory(other);
    fs::copy_file(LUMEDA_EXE, started / "lumeda");
    fs::copy_file(LUMEDA_EXE, other / "lumeda");
    std::string other_before = read_file(other / "lumeda");
    write_file(dir / "LUMEDA.TXT", "Never stored elsewhere\r\n");
    auto s = start_at(started / "lumeda", dir);
    // The directory the run started in goes away, and a link to another
    // directory takes its name.
    fs::remove(started / "lumeda");
    fs::remove(started);
    // The link's target is relative and is resolved from `dir`, where the link lies, so it leads
    // to `other`.
    fs::create_directory_symlink("other", started);
    load_and_leave(*s);
    ASSERT_TRUE(s->wait_exit());
    EXPECT_NE(s->status().code, 0);
    // The report, given after the terminal is given back, names what failed.
    EXPECT_NE(s->raw_output().find(" at create the new copy beside " + (started / "lumeda").string() + "."),
              std::string::npos);
    EXPECT_TRUE(read_file(other / "lumeda") == other_before);
    EXPECT_EQ(names_in(other), (std::set<std::string>{"lumeda"}));
}

// A copy that a killed update left is removed once the first screen is
// out, while the viewer runs, and never before its screen shows.
TEST_F(Lumeda, ACopyLeftByAKilledUpdateGoesOnceTheScreenShows) {
    // The part after ".lumeda.new." stands for the varying end of a copy's name. The file belongs
    // to the user running the test, unlike the planted ones in the next test, which must stay.
    const fs::path left = dir / ".lumeda.new.Killed";
    write_file(left, "half a copy");
    auto s = start();
    ASSERT_TRUE(s->wait_for_text(25, "Esc:Exit"));
    // Start only waited for the screen, and the removal happens some time after it, so the test
    // polls instead of checking once.
    ASSERT_TRUE(s->wait_until([&] { return !fs::exists(left); }, "the left copy to go"));
    s->esc();
    ASSERT_TRUE(s->wait_exit());
    EXPECT_EQ(s->status().code, 0);
}

TEST_F(Lumeda, OtherUsersFilesAndStaleLinksUnderTheCopysNamesStayAndDoNotStopTheUpdate) {
    write_file(dir / "victim", "precious");
    struct Case {
        const char* what;
        bool links;  // links to `victim`; else another user's files
    } cases[] = {{"another user's files", false}, {"stale symbolic links", true}};
    // The bare name and one with an ending, so both forms are already taken when the update runs.
    const std::string planted[] = {".lumeda.new", ".lumeda.new.Other1"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case stored its text in `exe`; the shipped file is put back so that both cases
        // start alike.
        fs::copy_file(LUMEDA_EXE, exe, fs::copy_options::overwrite_existing);
        for (const std::string& n : planted) {
            if (c.links) {
                fs::create_symlink("victim", dir / n);
            } else {
                write_file(dir / n, "theirs");
                // Giving a file to another user needs privilege, so this test fails here when run
                // as an ordinary user.
                ASSERT_EQ(::chown((dir / n).c_str(), 65534, 65534), 0);
            }
        }
        std::string title = std::string("Stored past ") + c.what;
        write_file(dir / "LUMEDA.TXT", title + "\r\n");
        {
            auto s = start();
            load_and_leave(*s);
            ASSERT_TRUE(s->wait_exit());
            EXPECT_EQ(s->status().code, 0);
        }
        for (const std::string& n : planted) {
            // symlink_status describes the link itself. Following it would report the regular file
            // behind it and hide whether the link is still there.
            fs::file_status st = fs::symlink_status(dir / n);
            EXPECT_EQ(st.type(), c.links ? fs::file_type::symlink : fs::file_type::regular) << n;
            if (!c.links) {
                EXPECT_EQ(read_file(dir / n), "theirs") << n;
            }
        }
        // If the update had opened a planted link and written through it, the copy's bytes would
        // have ended up in this file.
        EXPECT_EQ(read_file(dir / "victim"), "precious");
        fs::remove(dir / "LUMEDA.TXT");
        {
            auto s = start();
            EXPECT_TRUE(s->wait_for_text(1, title));
            s->esc();
            ASSERT_TRUE(s->wait_exit());
        }
        // The names are taken away so that the next case can plant its own kind under them.
        for (const std::string& n : planted) fs::remove(dir / n);
    }
}

// A POSIX access ACL in its extended-attribute form: the owner, one more
// user, the owning group, the mask and others.
std::string access_acl() {
    // One entry is 8 bytes: tag, permissions and id at offsets 0, 2 and 4, copied in the machine's
    // byte order. With the 4-byte version in front, five entries give 44 bytes.
    auto entry = [](uint16_t tag, uint16_t perm, uint32_t id) {
        std::string e(8, '\0');
        std::memcpy(e.data(), &tag, 2);
        std::memcpy(e.data() + 2, &perm, 2);
        std::memcpy(e.data() + 4, &id, 4);
        return e;
    };
    constexpr uint32_t kVersion = 2, kNoId = 0xFFFFFFFF;
    std::string acl(reinterpret_cast<const char*>(&kVersion), 4);
    // The entries stand in ascending order of tag, which the kernel requires. Only the named user
    // carries an id. With a mask present, the group bits of the file mode show the mask, so 7, 5
    // and 5 here agree with the mode 0755 expected after the update.
    acl += entry(0x01, 7, kNoId) + entry(0x02, 5, 1234) + entry(0x04, 5, kNoId) + entry(0x10, 5, kNoId) +
           entry(0x20, 5, kNoId);
    return acl;
}

std::string xattr_of(const fs::path& p, const char* name) {
    char buf[256];
    ssize_t n = ::getxattr(p.c_str(), name, buf, sizeof buf);
    // A failed read, including a value larger than the buffer, gives "(none)", so a lost attribute
    // shows up as a readable difference.
    return n < 0 ? std::string("(none)") : std::string(buf, static_cast<size_t>(n));
}

TEST_F(Lumeda, TheUpdateKeepsModeOwnerExtendedAttributesAndHoles) {
    // A hole behind the program's bytes: the file extended by truncate.
    auto size = fs::file_size(exe);
    ASSERT_EQ(::truncate(exe.c_str(), static_cast<off_t>(size + (16u << 20))), 0);
    // The owner is changed before the mode, since chown clears the set-id bits of an executable
    // file and would undo the 02000 set on the next line.
    ASSERT_EQ(::chown(exe.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(exe.c_str(), 02755), 0);
    ASSERT_EQ(::setxattr(exe.c_str(), "user.origin", "fixture", 7, 0), 0);
    std::string acl = access_acl();
    ASSERT_EQ(::setxattr(exe.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
    struct stat before;
    ASSERT_EQ(::stat(exe.c_str(), &before), 0);
    // Read back from the file instead of using `acl`, so the comparison is between what the system
    // reports before and after.
    std::string acl_before = xattr_of(exe, "system.posix_acl_access");

    write_file(dir / "LUMEDA.TXT", "Kept with its metadata\r\n");
    {
        auto s = start();
        load_and_leave(*s);
        ASSERT_TRUE(s->wait_exit());
        EXPECT_EQ(s->status().code, 0);
    }
    struct stat after;
    ASSERT_EQ(::stat(exe.c_str(), &after), 0);
    // A different inode shows that the file was replaced, so the mode, owner and attributes below
    // were carried over to a new file and didn't simply stay in place.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0755u) << "the mode without the set-id bit";
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 65534u);
    EXPECT_EQ(after.st_size, before.st_size);
    // st_blocks counts units of 512 bytes, so 64 allows 32 KiB of difference in allocation.
    // Writing the 16 MiB hole out as zeros would add 32768 units.
    EXPECT_LE(after.st_blocks, before.st_blocks + 64) << "the hole was filled in";
    EXPECT_EQ(xattr_of(exe, "user.origin"), "fixture");
    EXPECT_EQ(xattr_of(exe, "system.posix_acl_access"), acl_before);
    fs::remove(dir / "LUMEDA.TXT");
    auto s = start();
    EXPECT_TRUE(s->wait_for_text(1, "Kept with its metadata"));
}

TEST_F(Lumeda, AViewerNamedLikeItsOwnTextOrBackupFileKeepsItselfThroughADump) {
    const std::string prompt = " NOTES.TXT: F6:Dump Text, F9:Load Text (79 X 276),         F1:Switch, Esc:Exit";
    // NAME is the part before the dot in capitals, so all of these dump to NOTES.TXT with
    // NOTES.BAK as backup. The names that differ only in case must be refused too, even where the
    // file system tells them apart.
    for (const char* name : {"notes.txt", "NOTES.TXT", "notes.bak", "Notes.Bak"}) {
        SCOPED_TRACE(name);
        fs::path self = dir / name;
        fs::copy_file(LUMEDA_EXE, self);
        std::string before = read_file(self);
        ino_t inode = inode_of(self);
        auto s = start_at(self, dir);
        key(*s, vt::Key::F1);
        ASSERT_TRUE(s->wait_for_text(25, "NOTES.TXT: F6:Dump Text"));
        key(*s, vt::Key::F6);
        ASSERT_TRUE(s->wait_for_text(25, "\u00bb\u00bb\u2550\u2550\u00bb Error: Unable to open: NOTES.TXT"));
        s->esc();
        ASSERT_TRUE(s->wait_exit());
        EXPECT_EQ(s->status().code, 0);
        // Same inode and same bytes: the viewer was neither renamed to a backup nor overwritten.
        // The directory listing below adds that no dump or backup appeared under another spelling.
        EXPECT_EQ(inode_of(self), inode);
        EXPECT_TRUE(read_file(self) == before);
        EXPECT_EQ(names_in(dir), (std::set<std::string>{"lumeda", name}));
        fs::remove(self);
    }
}

TEST_F(Lumeda, CtrlCAtTheWriteErrorEndsWithTheFailedUpdatesCode7) {
    std::string before = read_file(exe);
    write_file(dir / "LUMEDA.TXT", "Loaded\r\n");
    vt::Options o = options("/bin/sh", dir);
    o.args = {"-c", "ulimit -f " + std::to_string(before.size() / 1024 / 2) + "; exec ./lumeda"};
    vt::Session s(o);
    ASSERT_TRUE(s.wait_for_text(25, "Top Of File"));
    load_and_leave(s);
    ASSERT_TRUE(s.wait_for_text(25, "Write Error: Re-load from distribution disk! \u00ab"));
    s.ctrl_c();
    ASSERT_TRUE(s.wait_exit());
    // Ctrl-C otherwise ends with 0, as the load tests show. Here the update has already failed,
    // and its code must not be lost because the message was left in another way.
    EXPECT_EQ(s.status().code, 7);
    EXPECT_TRUE(s.terminal_restored());
    EXPECT_TRUE(read_file(exe) == before);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"lumeda", "LUMEDA.TXT"}));
}

bool can_drop_to_nobody() {
    // Actually tries the switch by running `true` as that user, so an absent setpriv or a refused
    // change both count as no. The shell isn't started at all unless the test runs as root.
    return ::geteuid() == 0 && run_shell("setpriv --reuid=nobody --regid=nogroup --clear-groups true 2>/dev/null") == 0;
}

TEST_F(Lumeda, ACopyThatCannotBeCreatedBesideTheExecutableIsReportedSo) {
    if (!can_drop_to_nobody()) GTEST_SKIP() << "not root or no setpriv: unprivileged-user test skipped";
    // The user's own executable in a directory the user may not write.
    ::chmod(dir.c_str(), 0755);
    // The executable belongs to the user who will run it, so its own ownership is no obstacle.
    // What remains is the directory: mode 0755 lets that user enter and read it, but not create a
    // file in it.
    ASSERT_EQ(::chown(exe.c_str(), 65534, 65534), 0);
    write_file(dir / "LUMEDA.TXT", "Loaded\r\n");
    std::string before = read_file(exe);
    vt::Options o = options("/usr/bin/setpriv", dir);
    o.args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", exe.string()};
    vt::Session s(o);
    ASSERT_TRUE(s.wait_for_text(25, "Top Of File"));
    load_and_leave(s);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.status().code, 5);
    // Searched in the raw output, where the long path isn't broken up by the width of the screen
    // rows.
    EXPECT_NE(s.raw_output().find("Runtime error 005 at create the new copy beside " + exe.string() + "."),
              std::string::npos);
    EXPECT_TRUE(read_file(exe) == before);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"lumeda", "LUMEDA.TXT"}));
}

// The lines of a system-call trace that name `call`, in order.
std::vector<std::string> calls_in(const fs::path& trace, const std::string& call) {
    std::vector<std::string> found;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);)
        if (line.find(call + "(") != std::string::npos) found.push_back(line);
    return found;
}

TEST_F(Lumeda, WhereFilesCannotBeMadeWithoutANameTheCopyTakesAFreshExclusiveName) {
#ifndef STRACE_PATH
    // STRACE_PATH is a build-time macro; without it there is no way to make the open fail, so the
    // test is skipped.
    GTEST_SKIP() << "no strace";
#else
    const std::string title = "Stored through a named copy";
    // Lies next to the scratch directory and not in it, so the listing of `dir` stays exact.
    // TearDown doesn't reach it, which is why the test deletes it itself.
    fs::path trace = dir.string() + ".trace";
    auto traced_run = [&](const std::vector<std::string>& inject) {
        vt::Options o = options(STRACE_PATH, dir);
        // -f follows child processes too, and -o keeps the trace out of the terminal, where it
        // would disturb the screen being read.
        o.args = {"-f", "-qq", "-o", trace.string(), "-e", "trace=openat,linkat,renameat,unlinkat"};
        // The injection options must come before the executable's path, because strace takes the
        // first argument that isn't an option as the program to run.
        o.args.insert(o.args.end(), inject.begin(), inject.end());
        o.args.push_back(exe.string());
        // A sanitizer build's leak check refuses to run under a tracer.
        const char* asan = std::getenv("ASAN_OPTIONS");
        o.env.push_back({"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"});
        write_file(dir / "LUMEDA.TXT", title + "\r\n");
        vt::Session s(o);
        EXPECT_TRUE(s.wait_for_text(25, "Of File:"));
        load_and_leave(s);
        EXPECT_TRUE(s.wait_exit());
        // strace ends with the exit status of the program it ran, so this is the viewer's own
        // code.
        return s.status().code;
    };
    // Which open makes the unnamed copy.
    ASSERT_EQ(traced_run({}), 0);
    std::vector<std::string> opens = calls_in(trace, "openat");
    auto tmpfile = std::find_if(opens.begin(), opens.end(), [](const std::string& l) { return l.find("O_TMPFILE") != std::string::npos; });
    ASSERT_NE(tmpfile, opens.end());
    // strace counts calls from 1 and the vector from 0: a match at index 6 is the 7th openat. This
    // relies on the second run making the same opens in the same order up to that point.
    std::string nth = std::to_string(tmpfile - opens.begin() + 1);

    // The same run on a file system without them: that open fails as such
    // a file system answers.
    fs::copy_file(LUMEDA_EXE, exe, fs::copy_options::overwrite_existing);
    EXPECT_EQ(traced_run({"-e", "inject=openat:error=EOPNOTSUPP:when=" + nth}), 0);
    std::vector<std::string> exclusive;
    for (const std::string& l : calls_in(trace, "openat"))
        if (l.find(".lumeda.new.") != std::string::npos) exclusive.push_back(l);
    // One open under the prefix means the first name chosen was free and no second attempt was
    // made.
    ASSERT_EQ(exclusive.size(), 1u);
    // O_CREAT with O_EXCL makes the open fail if the name exists, even as a dangling link, so the
    // copy is a file that this run has just created.
    EXPECT_NE(exclusive[0].find("O_CREAT|O_EXCL"), std::string::npos) << exclusive[0];
    EXPECT_NE(exclusive[0].find("O_NOFOLLOW"), std::string::npos) << exclusive[0];
    EXPECT_TRUE(calls_in(trace, "linkat").empty()) << "a named copy needs no link";
    // One rename puts the finished copy under the executable's name in a single step, so the name
    // leads to either the old file or the new one.
    EXPECT_EQ(calls_in(trace, "renameat").size(), 1u);
    fs::remove(trace);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"lumeda", "LUMEDA.TXT"}));
    fs::remove(dir / "LUMEDA.TXT");
    auto s = start();
    EXPECT_TRUE(s->wait_for_text(1, title));
#endif
}

}  // namespace
