// What the programs read to speak to the terminal, when it is no regular
// file. Something other than a terminal description under the terminal's
// name in a directory searched first ($TERMINFO, ~/.terminfo,
// $TERMINFO_DIRS): a FIFO, a link to a terminal device, a directory, a file
// too large to be one. Each is passed over as a missing entry at once, and
// the program runs on the entry of the next directory (a name that only
// that directory knows, so nothing else could have drawn the screen). A
// locale of $LOCPATH whose LC_CTYPE is a FIFO: the programs run at once, as
// in a locale that is not installed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fieldfix.h"
#include "vt_session.h"

namespace {

using namespace fieldfix;

const std::string TERM_NAME = "fieldterm";
// In any locale (a Latin-1 one draws its double lines as single ones).
const std::string ENTER_PROMPT = "Press \"ENTER\" to continue.";

fs::path system_entry(const std::string& name) {
    for (const char* dir : {"/lib/terminfo", "/usr/share/terminfo", "/etc/terminfo"}) {
        fs::path p = fs::path(dir) / name.substr(0, 1) / name;
        if (fs::exists(p)) return p;
    }
    return {};
}

// Starts the program and takes it to a normal end through its first
// screen: the viewer pages to its end and leaves with Esc (exit 0), the
// upgrade passes the about box and takes Ctrl-C at the name prompt (255).
void run_to_a_normal_end(const vt::Options& o, bool viewer) {
    vt::Session s(o);
    if (viewer) {
        ASSERT_TRUE(s.wait_for_text(25, "Of File:", 3000));
        s.send_key(vt::Key::End);
        ASSERT_TRUE(s.wait_for_text(25, "End Of File:"));
        s.esc();
        ASSERT_TRUE(s.wait_exit());
        EXPECT_TRUE(s.status().exited && s.status().code == 0) << s.status().describe();
    } else {
        ASSERT_TRUE(s.wait_for_text(25, ENTER_PROMPT, 3000));
        s.enter();
        ASSERT_TRUE(s.wait_for_text(0, "Enter Menu Name"));
        s.ctrl_c();
        ASSERT_TRUE(s.wait_exit());
        EXPECT_TRUE(s.status().exited && s.status().code == 255) << s.status().describe();
    }
    EXPECT_TRUE(s.terminal_restored());
}

// Where the first directory searched is.
enum class Where { Terminfo, HomeTerminfo, TerminfoDirs };

struct Case {
    const char* name;
    Where where;
    std::function<void(const fs::path& entry)> make;  // puts the thing at the entry's path
    bool viewer;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

void make_fifo(const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0) << p; }
void link_to_tty(const fs::path& p) { fs::create_symlink("/dev/tty", p); }
void make_directory(const fs::path& p) { fs::create_directory(p); }
void make_oversized(const fs::path& p) {
    // A real entry's start, then more than any entry file holds.
    std::string bytes = read_file(system_entry("xterm-256color"));
    bytes.resize(64 * 1024, '\0');
    write_file(p, bytes);
}

class TerminfoField : public ::testing::TestWithParam<Case> {};

TEST_P(TerminfoField, PassesOverWhatIsNoEntryFile) {
    const Case& c = GetParam();
    const fs::path real = system_entry("xterm-256color");
    ASSERT_FALSE(real.empty()) << "no xterm-256color entry on this machine";
    TempDir dir("terminfo_field");
    const fs::path home = dir / "home", first_home = home / ".terminfo", first = dir / "first",
                   next = dir / "next";
    const fs::path first_dir = c.where == Where::HomeTerminfo ? first_home : first;
    fs::create_directories(first_dir / TERM_NAME.substr(0, 1));
    fs::create_directories(next / TERM_NAME.substr(0, 1));
    fs::create_directories(home);
    c.make(first_dir / TERM_NAME.substr(0, 1) / TERM_NAME);
    fs::copy_file(real, next / TERM_NAME.substr(0, 1) / TERM_NAME);

    vt::Options o;
    o.cwd = dir.path().string();
    o.term = TERM_NAME;
    o.env = {{"HOME", home.string()}};
    switch (c.where) {
    case Where::Terminfo:
        o.env.push_back({"TERMINFO", first.string()});
        o.env.push_back({"TERMINFO_DIRS", next.string()});
        break;
    case Where::HomeTerminfo:
        o.env.push_back({"TERMINFO", next.string() + "-absent"});
        o.env.push_back({"TERMINFO_DIRS", next.string()});
        break;
    case Where::TerminfoDirs:
        o.env.push_back({"TERMINFO", next.string() + "-absent"});
        o.env.push_back({"TERMINFO_DIRS", first.string() + ":" + next.string()});
        break;
    }
    if (c.viewer) {
        o.program = (dir / "lumeda").string();
        fs::copy_file(LUMEDA_EXE, o.program);
    } else {
        o.program = CARVOLT_PATH;
    }
    run_to_a_normal_end(o, c.viewer);
}

const Case kCases[] = {
    {"FifoInTerminfo_lumeda", Where::Terminfo, make_fifo, true},
    {"FifoInTerminfo_carvolt", Where::Terminfo, make_fifo, false},
    {"FifoInHomeTerminfo_lumeda", Where::HomeTerminfo, make_fifo, true},
    {"FifoInTerminfoDirs_lumeda", Where::TerminfoDirs, make_fifo, true},
    {"FifoInTerminfoDirs_carvolt", Where::TerminfoDirs, make_fifo, false},
    {"LinkToTheTerminalInTerminfo_lumeda", Where::Terminfo, link_to_tty, true},
    {"LinkToTheTerminalInHomeTerminfo_carvolt", Where::HomeTerminfo, link_to_tty, false},
    {"DirectoryInTerminfo_lumeda", Where::Terminfo, make_directory, true},
    {"OversizedFileInTerminfoDirs_lumeda", Where::TerminfoDirs, make_oversized, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, TerminfoField, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A locale of $LOCPATH, in Latin-1 by its name, whose LC_CTYPE is a FIFO.
struct LocaleCase {
    const char* name;
    bool viewer;
    // Scripted use, which ends by itself: its arguments, exit code, and
    // the message it writes to standard error in the locale's encoding.
    std::vector<std::string> args = {};
    int code = 0;
    std::string message = "";
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class LocaleField : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleField, AFifoAsTheLocalesFileWaitsForNothing) {
    const LocaleCase& c = GetParam();
    TempDir dir("locale_field");
    const std::string locale = "xx_XX.ISO-8859-1";
    fs::create_directories(dir / "locales" / locale);
    ASSERT_EQ(::mkfifo((dir / "locales" / locale / "LC_CTYPE").c_str(), 0644), 0);

    vt::Options o;
    o.cwd = dir.path().string();
    o.locale = locale;
    o.charset = "ISO-8859-1";
    o.env = {{"LOCPATH", (dir / "locales").string()}};
    o.args = c.args;
    if (c.viewer) {
        o.program = (dir / "lumeda").string();
        fs::copy_file(LUMEDA_EXE, o.program);
    } else {
        o.program = CARVOLT_PATH;
    }
    if (c.args.empty()) {
        run_to_a_normal_end(o, c.viewer);
        return;
    }
    vt::Session s(o);
    ASSERT_TRUE(s.wait_exit(3000));
    EXPECT_TRUE(s.status().exited && s.status().code == c.code) << s.status().describe();
    EXPECT_TRUE(s.wait_for_text(0, c.message, 0));
}

const LocaleCase kLocaleCases[] = {
    {"lumeda", true},
    {"carvolt", false},
    {"lumeda_export_fails", true, {"--export", "/nonexistent/x"}, 3, "lumeda: /nonexistent/x: Runtime error 003"},
    {"carvolt_batch_fails", false, {"--dry-run", "SALES"}, 7, "carvolt: ZK.EXE: Fatal Error: Can not open: ZK.EXE"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LocaleField, ::testing::ValuesIn(kLocaleCases),
                         [](const ::testing::TestParamInfo<LocaleCase>& i) { return std::string(i.param.name); });

}  // namespace
