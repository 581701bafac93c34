// lumeda end to end: a copy of the built executable in a scratch directory,
// run in a pseudo-terminal and read through a terminal emulator.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cp437.h"
#include "vt_session.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

const std::string STATPGDN = " Top Of File:       End,       PgDn,          DnArrow,     F1:Switch, Esc:Exit";
const std::string STATDFLT = " Mid Of File: Home, End, PgUp, PgDn, UpArrow, DnArrow,     F1:Switch, Esc:Exit";
const std::string STATPGUP = " End Of File: Home,      PgUp,       UpArrow,              F1:Switch, Esc:Exit";
const std::string PROMPT =
    " LUMEDA.TXT: F6:Dump Text, F9:Load Text (79 X 276),        F1:Switch, Esc:Exit";

using testfiles::read_file;
using testfiles::write_file;
std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The shipped document's source, UTF-8, one string per line (0: the title).
std::vector<std::string> shipped_lines() {
    std::vector<std::string> lines;
    std::ifstream in(LUMEDA_DOC);
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    return lines;
}
// The document in code page 437, as a dump writes it.
std::string shipped_dump() {
    std::string s;
    for (const std::string& l : shipped_lines()) {
        std::u8string u(l.begin(), l.end());
        s += cp437(u).str() + "\r\n";
    }
    return s;
}

// All rows, each filled to 80 columns, as one text (a wrapped line reads whole).
std::string joined_screen(const vt::Session& s) {
    std::string all;
    for (int r = 1; r <= s.rows(); ++r) {
        std::string row = s.row_text(r);
        int cols = 0;
        for (unsigned char c : row) cols += (c & 0xC0) != 0x80;
        all += row + std::string(cols < 80 ? 80 - cols : 0, ' ');
    }
    return all;
}

int run_shell(const std::string& cmd) {
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

class Lumeda : public ::testing::Test {
protected:
    fs::path dir;
    fs::path exe;
    std::vector<std::string> doc = shipped_lines();

    void SetUp() override {
        char tmpl[] = "/tmp/lumeda_e2e_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        exe = dir / "lumeda";
        fs::copy_file(LUMEDA_EXE, exe);
        ASSERT_EQ(doc.size(), 162u);
    }
    void TearDown() override {
        std::error_code ec;
        ::chmod(exe.c_str(), 0755);
        fs::remove_all(dir, ec);
    }

    vt::Options options(const fs::path& program, const fs::path& cwd) {
        vt::Options o;
        o.program = program.string();
        o.cwd = cwd.string();
        return o;
    }
    std::unique_ptr<vt::Session> start() { return start_at(exe, dir); }
    std::unique_ptr<vt::Session> start_at(const fs::path& program, const fs::path& cwd) {
        auto s = std::make_unique<vt::Session>(options(program, cwd));
        EXPECT_TRUE(s->wait_for_text(25, "Of File:"));
        return s;
    }

    // Waits until rows 2..24 show the document from line `top` and row 25
    // reads `status`.
    static testing::AssertionResult page(vt::Session& s, const std::vector<std::string>& lines, int top,
                                         const std::string& status) {
        return s.wait_until(
            [&] {
                if (s.row_text(25) != status + " \u2588") return false;
                for (int r = 2; r <= 24; ++r) {
                    size_t line = static_cast<size_t>(top + r - 2);
                    std::string want = line < lines.size() ? rtrim(lines[line]) : "";
                    if (s.row_text(r) != want) return false;
                }
                return true;
            },
            "page at line " + std::to_string(top) + " with status '" + status + "'");
    }
    static void key(vt::Session& s, vt::Key k, int times = 1) {
        for (int i = 0; i < times; ++i) s.send_key(k);
    }
    static std::string title_row(const std::string& title) { return rtrim(title); }
};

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
    EXPECT_TRUE(s->wait_quiet(100));
    EXPECT_EQ(s->bells(), bells);
}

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
    ASSERT_TRUE(s->wait_quiet(100));
    int bells = s->bells();
    key(*s, vt::Key::Up);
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
        bells = s->bells();
    }
    s->send("a");
    ASSERT_TRUE(s->wait_until([&] { return s->bells() > bells; }, "a beep for a letter"));
    // Alt with a key (Esc and the key at once) is a key like any other.
    for (const char* alt : {"\x1bx", "\x1bQ", "\x1b" "1"}) {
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
    EXPECT_EQ(s->row_text(25), PROMPT + " \u2588");
    s->send("x");  // other keys keep the prompt
    ASSERT_TRUE(s->wait_quiet(150));
    EXPECT_EQ(s->row_text(25), PROMPT + " \u2588");
    key(*s, vt::Key::F6);
    ASSERT_TRUE(page(*s, doc, 1, STATPGDN));
    EXPECT_EQ(read_file(dir / "LUMEDA.TXT"), shipped_dump());
    EXPECT_FALSE(fs::exists(dir / "LUMEDA.BAK"));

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
    const std::string text_name = "GEM\xC3\xBCSEKI.TXT";      // GEMüSEKI.TXT
    {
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

struct LoadCase {
    const char* what;
    std::string bytes;
    bool warning;
    std::vector<std::string> rows;  // expected rows 1..n after the load
};

TEST_F(Lumeda, F9LoadsTextFilesOfEveryShape) {
    std::string l278;
    for (int i = 0; i < 278; ++i) l278 += "Line " + std::to_string(i) + "\r\n";
    std::string lf = "first\nsecond\nthird\n";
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
    write_file(dir / "LUMEDA.TXT", text);
    {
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
    EXPECT_FALSE(fs::exists(dir / ".lumeda.new"));
    EXPECT_TRUE(fs::status(exe).permissions() == fs::status(LUMEDA_EXE).permissions());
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
            key(*s, vt::Key::Enter);
            ASSERT_TRUE(s->wait_for_text(25, "Top Of File"));
        }
        key(*s, c.leave);
        ASSERT_TRUE(s->wait_exit());
        EXPECT_EQ(s->status().code, 0);
        EXPECT_TRUE(s->terminal_restored());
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
    std::string tag = "\x1E" + cp437(u8"Lumeda «» V1.20 «» 11 Nov 1988").str();
    size_t at = bytes.find(tag);
    ASSERT_NE(at, std::string::npos);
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
    EXPECT_TRUE(s.row_text(25).find("\u00bb\u00bb\u2550\u2550\u00bb Write Error") == 0);
    s.send("\r");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.status().code, 7);
    EXPECT_TRUE(read_file(exe) == before);
    EXPECT_FALSE(fs::exists(dir / ".lumeda.new"));
}

// Two documents whose every line names its document, so a mix shows.
std::string numbered_document(const std::string& name) {
    std::string s = name + " title\r\n";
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
        t0 = std::chrono::steady_clock::now();
        ASSERT_TRUE(s->wait_exit());
        ASSERT_EQ(s->status().code, 0);
    }
    auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    fs::copy_file(LUMEDA_EXE, exe, fs::copy_options::overwrite_existing);
    std::mt19937 rng(12345);
    std::uniform_int_distribution<long> delay_us(0, span.count() * 5 / 4);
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
        ASSERT_FALSE(shown.empty()) << "title row: " << title;
        ASSERT_TRUE(shown == current || shown == next) << shown;
        if (shown != "shipped") {
            std::vector<std::string> lines;
            std::string d = numbered_document(shown);
            for (size_t p = 0, q; (q = d.find("\r\n", p)) != std::string::npos; p = q + 2) lines.push_back(d.substr(p, q - p));
            ASSERT_TRUE(page(*s, lines, 1, STATPGDN));
            key(*s, vt::Key::End);
            ASSERT_TRUE(page(*s, lines, 24, STATPGUP));
        } else {
            ASSERT_TRUE(page(*s, doc, 1, STATPGDN));
        }
        if (shown != current) ++changed;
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
        ASSERT_EQ(run_shell(std::string("\"") + CMAKE_COMMAND + "\" --install \"" + BUILD_DIR + "\" --component lumeda --prefix \"" +
                            prefix.string() + "\"" + (strip ? " --strip" : "") + " >/dev/null"),
                  0);
        fs::path installed = prefix / "bin" / "lumeda";
        ASSERT_TRUE(fs::exists(installed));
        EXPECT_TRUE(fs::exists(prefix / "share" / "man" / "man1" / "lumeda.1"));
        if (strip) {
            EXPECT_LT(fs::file_size(installed), fs::file_size(LUMEDA_EXE));
        }
        EXPECT_EQ(run_shell(std::string(LUMEDA_RECSTAMP) + " --check " + installed.string() + " >/dev/null"), 0);

        write_file(dir / "LUMEDA.TXT", "Installed title\r\n");
        {
            auto s = start_at(installed, dir);
            ASSERT_TRUE(page(*s, doc, 1, STATPGDN));
            load_and_leave(*s);
            ASSERT_TRUE(s->wait_exit());
            EXPECT_EQ(s->status().code, 0);
        }
        auto s = start_at(installed, dir);
        EXPECT_TRUE(s->wait_for_text(1, "Installed title"));
    }
}

}  // namespace
