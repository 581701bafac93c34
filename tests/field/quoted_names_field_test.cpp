// Names with control characters in both programs' messages: a file, a menu
// or a program named with a line feed, an escape sequence, DEL, a C1
// control, or bytes the locale has no character for. Each case runs a
// program as a script does (no terminal) in a scratch directory and reads
// its standard output and error: every message is one line, shows such a
// name in the shell's quoted form, and hands the terminal no control
// character; a printable name shows as it is. The last cases read what the
// viewer started on a terminal says.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "fieldfix.h"
#include "plain_run.h"
#include "vt_session.h"

namespace {

using namespace fieldfix;

// Every line ends with a line feed and holds no other control character of
// the locale: C0, DEL, and C1 (U+0080-U+009F in UTF-8, the raw bytes in a
// single-byte locale).
testing::AssertionResult lines_without_controls(const std::string& text, bool utf8) {
    if (!text.empty() && text.back() != '\n') return testing::AssertionFailure() << "no line end at the end";
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        auto next = static_cast<unsigned char>(text[i + 1]);
        bool c1 = utf8 ? b == 0xC2 && next >= 0x80 && next <= 0x9F : b >= 0x80 && b <= 0x9F;
        if ((b < 0x20 && b != '\n') || b == 0x7F || c1)
            return testing::AssertionFailure() << "control byte " << int(b) << " at " << i << " in "
                                               << testing::PrintToString(text);
    }
    return testing::AssertionSuccess();
}

// A copy of the built viewer under `name` in `dir`: its own file, which it
// names itself by.
void copy_viewer(const fs::path& dir, const std::string& name) {
    fs::copy_file(LUMEDA_EXE, dir / name);
    fs::permissions(dir / name, fs::perms::owner_all);
}

void mkmenu(const fs::path& dir, const std::string& kind, const std::string& file) {
    plainrun::Result r = plainrun::run({MKMENU_PATH, kind, file}, dir.string());
    ASSERT_EQ(r.code, 0) << r.err;
}

// ZK.EXE and a release-5.0 menu named with a line feed.
void menus(const fs::path& dir) {
    mkmenu(dir, "new", "ZK.EXE");
    mkmenu(dir, "old", "A\nB.EXE");
}

struct Case {
    const char* name;
    std::string program;  // LUMEDA_EXE, CARVOLT_PATH, or a name the setup makes in the directory
    std::string locale;   // LC_ALL
    std::vector<std::string> args;
    std::string out, err;
    int code;
    std::function<void(const fs::path&)> setup = nullptr;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string UTF8 = "C.UTF-8", LATIN1 = "en_US.ISO-8859-1", ASCII = "C";
const std::string TRY_LUMEDA = " (try 'lumeda --help')\n";
const std::string TRY_CARVOLT = " (try 'carvolt --help')\n";

const Case CASES[] = {
    // The viewer's scripted forms: the subject, and the file in a fatal report.
    {"ImportOfANameWithALineFeed", LUMEDA_EXE, UTF8, {"--import", "a\nb"}, "",
     "lumeda: 'a'$'\\n''b': File Not Found\n", 2},
    {"ExportIntoAMissingDirectoryWithAnEscapeSequence", LUMEDA_EXE, UTF8, {"--export", "no/\x1B[2J"}, "",
     "lumeda: 'no/'$'\\e''[2J': Runtime error 003 at create 'no/'$'\\e''[2J'.\n", 3},
    {"ImportOfANameWithDel", LUMEDA_EXE, UTF8, {"--import", "x\x7F"}, "", "lumeda: 'x'$'\\177': File Not Found\n", 2},
    {"ImportOfANameWithAC1Control", LUMEDA_EXE, UTF8, {"--import", "x\xC2\x9B" "2J"}, "",
     "lumeda: 'x'$'\\302\\233''2J': not a DOS name (a character outside code page 437)\n", 2},
    {"ImportOfANameThatIsNoUtf8", LUMEDA_EXE, UTF8, {"--import", "x\xFF"}, "",
     "lumeda: 'x'$'\\377': not a DOS name (not UTF-8)\n", 2},
    {"ExeNamedWithALineFeed", LUMEDA_EXE, UTF8, {"--exe", "v\n1", "--export", "-"}, "",
     "lumeda: 'v'$'\\n''1': Runtime error 002 at open 'v'$'\\n''1'.\n", 2},
    {"ALatin1NameWithARawC1Byte", LUMEDA_EXE, LATIN1, {"--import", "caf\xE9\x9B"}, "",
     "lumeda: 'caf\xE9'$'\\233': not a DOS name (not UTF-8)\n", 2},
    {"AUtf8NameInTheCLocale", LUMEDA_EXE, ASCII, {"--import", "caf\xC3\xA9"}, "",
     "lumeda: 'caf'$'\\303\\251': File Not Found\n", 2},
    // Printable names stay exactly as they were shown before.
    {"APrintableNameWithQuotesAndSpaces", LUMEDA_EXE, UTF8, {"--import", "it's a \"file\""}, "",
     "lumeda: it's a \"file\": File Not Found\n", 2},
    {"AUtf8NameInAUtf8Locale", LUMEDA_EXE, UTF8, {"--import", "caf\xC3\xA9"}, "",
     "lumeda: caf\xC3\xA9: File Not Found\n", 2},

    // Usage errors echo the argument, and the program's own name.
    {"UnknownOptionWithAnEscapeSequence", LUMEDA_EXE, UTF8, {"--bad\x1B[2J"}, "",
     "lumeda: unknown option '--bad'$'\\e''[2J'" + TRY_LUMEDA, 2},
    {"UnexpectedArgumentWithATab", LUMEDA_EXE, UTF8, {"x\ty"}, "",
     "lumeda: unexpected argument 'x'$'\\t''y'" + TRY_LUMEDA, 2},
    {"UnexpectedPrintableArgument", LUMEDA_EXE, UTF8, {"it's"}, "", "lumeda: unexpected argument 'it's'" + TRY_LUMEDA,
     2},
    {"CarvoltUnknownOptionWithALineFeed", CARVOLT_PATH, UTF8, {"--x\ny"}, "",
     "carvolt: unknown option '--x'$'\\n''y'" + TRY_CARVOLT, 2},
    {"AViewerNamedWithALineFeed", "./lu\nmeda", UTF8, {"--bad"}, "",
     "'lu'$'\\n''meda': unknown option '--bad' (try 'lu'$'\\n''meda --help')\n", 2,
     [](const fs::path& d) { fs::create_symlink(LUMEDA_EXE, d / "lu\nmeda"); }},
    {"AViewerNamedWithALineFeedNamesItselfInItsMessages", "./lu\nmeda", UTF8, {"--import", "none"}, "",
     "'lu'$'\\n''meda': none: File Not Found\n", 2,
     [](const fs::path& d) { copy_viewer(d, "lu\nmeda"); }},

    // carvolt's batch: progress lines on standard output, failures on
    // standard error, each naming the menu.
    {"UpgradeOfAMenuNamedWithALineFeed", CARVOLT_PATH, UTF8, {"a\nb"},
     "* Rename : 'A'$'\\n''B.EXE' to 'A'$'\\n''B.BKP'.\n"
     "* Copy   : ZK.EXE to 'A'$'\\n''B.EXE'.\n"
     "* Obtaining 5.0 Configuration.\n"
     "* Modifying 5.2 Configuration.\n"
     "* Completed: 'A'$'\\n''B' is ready to use.\n",
     "", 0, menus},
    {"DryRunOfAMenuNamedWithALineFeed", CARVOLT_PATH, UTF8, {"--dry-run", "a\nb"},
     "* Checked: 'A'$'\\n''B' can be upgraded.\n", "", 0, menus},
    {"MissingMenuNamedWithAnEscapeSequence", CARVOLT_PATH, UTF8, {"e\x1B[2J"}, "",
     "carvolt: 'E'$'\\e''[2J': Menu Not Found: 'E'$'\\e''[2J.EXE'\n", 7, menus},
    {"MissingMenuNamedWithDel", CARVOLT_PATH, ASCII, {"x\x7Fy"}, "",
     "carvolt: 'X'$'\\177''Y': Menu Not Found: 'X'$'\\177''Y.EXE'\n", 7, menus},
    {"MenuWhoseBackupIsThere", CARVOLT_PATH, UTF8, {"a\nb"}, "* Rename : 'A'$'\\n''B.EXE' to 'A'$'\\n''B.BKP'.\n",
     "carvolt: 'A'$'\\n''B': Error Renaming Menu: 'A'$'\\n''B'\n", 7,
     [](const fs::path& d) {
         menus(d);
         write_file(d / "A\nB.BKP", "kept");
     }},
    {"MissingPrintableMenu", CARVOLT_PATH, UTF8, {"it's"}, "", "carvolt: IT'S: Menu Not Found: IT'S.EXE\n", 7, menus},
};

class QuotedNames : public ::testing::TestWithParam<Case> {
protected:
    TempDir dir{"quoted_names"};
};

TEST_P(QuotedNames, MessagesShowTheNameQuotedOnOneLine) {
    const Case& c = GetParam();
    if (c.setup) c.setup(dir.path());
    std::vector<std::string> argv = {"/usr/bin/env", "LC_ALL=" + c.locale, c.program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    plainrun::Result r = plainrun::run(argv, dir.path().string());
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    bool utf8 = c.locale == UTF8;
    EXPECT_TRUE(lines_without_controls(r.out, utf8));
    EXPECT_TRUE(lines_without_controls(r.err, utf8));
}

INSTANTIATE_TEST_SUITE_P(Field, QuotedNames, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// On a terminal: a viewer named with an escape character dumps its text
// onto a read-only backup; the fatal report names both files quoted, and
// the terminal is sent no escape character of the name.
TEST(QuotedNamesOnATerminal, TheFatalReportNamesTheFilesQuoted) {
    TempDir dir("quoted_names_tty");
    const std::string name = "no\x1Btes", upper = "NO\x1BTES";
    copy_viewer(dir.path(), name);
    write_file(dir / (upper + ".TXT"), "old text\r\n");
    write_file(dir / (upper + ".BAK"), "old backup\r\n");
    ::chmod((dir / (upper + ".BAK")).c_str(), 0444);

    vt::Options o;
    o.program = (dir / name).string();
    o.cwd = dir.path().string();
    vt::Session s(o);
    ASSERT_TRUE(s.wait_for_text(25, "Of File:"));
    s.send_key(vt::Key::F1);
    ASSERT_TRUE(s.wait_for_text(25, "F6:Dump Text"));
    s.mark();
    s.send_key(vt::Key::F6);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.status().code, 5) << s.status().describe();
    EXPECT_TRUE(s.wait_for_text(0, "Runtime error 005 at rename 'NO'$'\\e''TES.TXT' to 'NO'$'\\e''TES.BAK'.", 0))
        << s.screen_text();
    // The name's own escape would stand before "TES" in what was sent.
    EXPECT_EQ(s.output_since_mark().find("\x1BTES"), std::string::npos);
}

// On a terminal it cannot use: the refusal names the program (its file)
// and the terminal type, each quoted where it holds a control character,
// and sends the terminal nothing but the one line.
TEST(QuotedNamesOnATerminal, TheRefusalOfATerminalTypeIsOneLine) {
    const struct {
        const char* what;
        std::string exe, term, line;
    } cases[] = {
        {"a type with an escape sequence", "lumeda", "foo\x1B[2J",
         "lumeda: unknown terminal type 'foo'$'\\e''[2J' (try TERM=xterm-256color)"},
        {"a viewer named with a line feed", "lu\nmeda", "foo-bar",
         "'lu'$'\\n''meda': unknown terminal type 'foo-bar' (try TERM=xterm-256color)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir("quoted_names_term");
        copy_viewer(dir.path(), c.exe);
        vt::Options o;
        o.program = (dir / c.exe).string();
        o.term = c.term;
        vt::Session s(o);
        ASSERT_TRUE(s.wait_exit());
        EXPECT_NE(s.status().code, 0);
        EXPECT_TRUE(s.wait_for_text(0, c.line, 0)) << s.screen_text();
        EXPECT_EQ(s.raw_output(), c.line + "\r\n");
    }
}

}  // namespace
