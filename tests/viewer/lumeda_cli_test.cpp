// lumeda's command-line forms, run as a script runs them: no terminal
// (setsid), standard input from /dev/null or a pipe's bytes. Each case: the
// arguments, the files before, the files after, standard output and error,
// the exit code. The viewer runs as a copy in a scratch directory, since an
// import rewrites the executable.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plain_run.h"
#include "test_files.h"

namespace fs = std::filesystem;
using testfiles::read_file;
using testfiles::write_file;

namespace {

// A text of n CR LF lines "Line k".
std::string lines(int n, int from = 0) {
    std::string t;
    for (int k = from; k < from + n; ++k) t += "Line " + std::to_string(k) + "\r\n";
    return t;
}
// What an export gives after the import of `n` lines of lines(): the lines
// read (at most 277), then empty lines to a whole page of 23 (at least 24
// lines in all).
std::string exported_after_import(int n) {
    int read = n < 277 ? n : 277;
    // Lines count from 0, the title. For n = 30, last starts at 29 and rises to 46, the next
    // multiple of 23, which gives 47 lines in all. For n = 5 it rises from 4 to 23, which gives
    // 24. For n = 300, read is 277 and last is 276, already 12 * 23, so nothing is added.
    int last = read - 1;
    while (last < 23) ++last;
    while (last % 23 != 0 && last < 276) ++last;
    std::string t = lines(read);
    for (int k = read; k <= last; ++k) t += "\r\n";
    return t;
}

std::string empty_lines(int n) {
    std::string t;
    for (int k = 0; k < n; ++k) t += "\r\n";
    return t;
}

// One command-line run and the state it must leave. Output, error text, exit code, the named
// documents and the directory listing are each compared, so a case also catches a file left
// behind.
struct Case {
    std::string name;
    std::function<void(const fs::path&)> setup;  // beyond the viewer copy "lumeda"
    std::vector<std::string> args;
    std::optional<std::string> input;             // standard input; /dev/null when empty
    std::string out;                              // "=FILE": what FILE held before the run
    std::string err;
    int code;
    // Executables whose document must be this export afterwards ("=": unchanged bytes).
    std::map<std::string, std::string> documents;
    std::vector<std::string> files_after;  // every name in the directory afterwards
};
// GoogleTest finds this overload by argument type and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Gives each test a directory of its own with a viewer copy named lumeda, and reads the shipped
// document through that copy's --export as the reference for later comparisons. The TEST_F tests
// below share the fixture but have no parameter, so they must not call GetParam().
class LumedaCli : public ::testing::TestWithParam<Case> {
protected:
    fs::path dir;
    std::string shipped;  // the shipped document, as --export writes it
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so the template has to be a
        // writable array.
        char tmpl[] = "/tmp/lumeda_cli_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::copy_file(LUMEDA_EXE, dir / "lumeda");
        plainrun::Result r = plainrun::run({(dir / "lumeda").string(), "--export", "-"}, dir.string());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its reference text.
        ASSERT_EQ(r.code, 0) << r.err;
        shipped = r.out;
    }
    void TearDown() override {
        // With an error code argument a failed removal does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Reads the document held in an executable by running lumeda on it with --exe, so the file
    // itself need not be started. A failed export is recorded, but the test goes on with whatever
    // text reached standard output.
    std::string document_of(const std::string& exe) {
        plainrun::Result r = plainrun::run({(dir / "lumeda").string(), "--exe", (dir / exe).string(), "--export", "-"},
                                           dir.string());
        EXPECT_EQ(r.code, 0) << r.err;
        return r.out;
    }
    // Sorted because a directory is listed in no defined order. Names that begin with a dot are
    // included, so a leftover hidden file shows.
    std::vector<std::string> names() {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(dir)) n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }
};

TEST_P(LumedaCli, Runs) {
    const Case& c = GetParam();
    if (c.setup) c.setup(dir);
    // Taken after setup, so it holds the files that setup made, as they were just before the run.
    std::map<std::string, std::string> before;
    for (const auto& e : fs::directory_iterator(dir)) before[e.path().filename().string()] = read_file(e.path());
    std::vector<std::string> argv = {(dir / "lumeda").string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // An absent input becomes a null pointer, which differs from an input that is present but
    // empty.
    plainrun::Result r = plainrun::run(argv, dir.string(), c.input ? &*c.input : nullptr);
    EXPECT_EQ(r.code, c.code);
    if (c.out.starts_with("=")) {
        // The name "shipped" stands for the fixture's reference text; another name is looked up in
        // before, where a missing one yields an empty string. The comparison sits in EXPECT_TRUE
        // so that a failure prints 200 characters and not two whole documents.
        std::string what = c.out.substr(1);
        EXPECT_TRUE(r.out == (what == "shipped" ? shipped : before[what])) << r.out.substr(0, 200);
    } else {
        EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(r.err, c.err);
    // "=" compares the whole executable byte for byte, which is stricter than comparing exported
    // text: it also notices changes outside the document.
    for (const auto& [exe, doc] : c.documents) {
        if (doc == "=") {
            EXPECT_TRUE(read_file(dir / exe) == before[exe]) << exe << " changed";
        } else {
            EXPECT_TRUE(document_of(exe) == (doc == "shipped" ? shipped : doc)) << exe << "'s document";
        }
    }
    std::vector<std::string> want = c.files_after;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names(), want);
}

void copy_viewer(const fs::path& d, const std::string& name, fs::perms mode) {
    fs::copy_file(d / "lumeda", d / name);
    fs::permissions(d / name, mode);
}
// RWXRX is mode 0750 and RXRX is 0550, the same without the owner's write permission.
const fs::perms RWXRX = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
const fs::perms RXRX = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec;

// Longer than the 79 characters a line can hold. It has to stand before CASES, whose
// initialisation uses it, since objects in one file are initialised in the order of their
// definitions.
const std::string LONGLINE(100, 'x');

// The long-line case expects a title, one cut line and 22 empty ones, the smallest document of 24
// lines. 277 lines just fit without a warning, while 300 lose 23; that import still ends with code
// 0. Failures give 2 for a missing file, 5 for a refused open or create, and 7 for a file that is
// no viewer.
const Case CASES[] = {
    {"ExportToStandardOutput", nullptr, {"--export", "-"}, std::nullopt, "=shipped", "", 0,
     {{"lumeda", "="}}, {"lumeda"}},
    {"ExportReplacesFileWithoutBackup",
     [](const fs::path& d) { write_file(d / "doc.txt", "old text\r\n"); },
     {"--export", "doc.txt"}, std::nullopt, "", "", 0, {{"lumeda", "="}}, {"lumeda", "doc.txt"}},
    {"ImportThroughPipe", nullptr, {"--import", "-"}, lines(30), "", "", 0,
     {{"lumeda", exported_after_import(30)}}, {"lumeda"}},
    {"ImportCutsLongLines", nullptr, {"--import", "-"}, "Title\r\n" + LONGLINE + "\r\n", "", "", 0,
     {{"lumeda", "Title\r\n" + LONGLINE.substr(0, 79) + "\r\n" + empty_lines(22)}},
     {"lumeda"}},
    {"ImportOfMoreThan277Lines", nullptr, {"--import", "-"}, lines(300), "",
     "lumeda: -: Warning: Text may be lost!\n", 0, {{"lumeda", exported_after_import(300)}}, {"lumeda"}},
    {"ImportOf277LinesNoWarning", nullptr, {"--import", "-"}, lines(277), "", "", 0,
     {{"lumeda", exported_after_import(277)}}, {"lumeda"}},
    {"ImportFromFile", [](const fs::path& d) { write_file(d / "new.txt", lines(24)); },
     {"--import", "new.txt"}, std::nullopt, "", "", 0, {{"lumeda", exported_after_import(24)}},
     {"lumeda", "new.txt"}},
    {"ImportOfMissingFile", nullptr, {"--import", "nothere.txt"}, std::nullopt, "",
     "lumeda: nothere.txt: File Not Found\n", 2, {{"lumeda", "="}}, {"lumeda"}},
    {"ImportIntoAnotherViewer", [](const fs::path& d) { copy_viewer(d, "other", RWXRX); },
     {"--exe", "other", "--import", "-"}, lines(40), "", "", 0,
     {{"lumeda", "="}, {"other", exported_after_import(40)}}, {"lumeda", "other"}},
    {"ExportOfAnotherViewer",
     [](const fs::path& d) {
         // The other viewer first gets a text of its own, so that its export can be told from
         // lumeda's shipped document. The result of this preparing run is not checked here; had it
         // failed, the export would not match.
         copy_viewer(d, "other", RWXRX);
         std::string text = lines(5);
         plainrun::run({(d / "lumeda").string(), "--exe", "other", "--import", "-"}, d.string(), &text);
     },
     {"--exe", "other", "--export", "-"}, std::nullopt, exported_after_import(5), "", 0,
     {{"lumeda", "="}, {"other", "="}}, {"lumeda", "other"}},
    {"ImportIntoReadOnlyCopy", [](const fs::path& d) { copy_viewer(d, "other", RXRX); },
     {"--exe", "other", "--import", "-"}, lines(40), "",
     "lumeda: other: Runtime error 005 at open other.\n", 5, {{"lumeda", "="}, {"other", "="}},
     {"lumeda", "other"}},
    {"ExportOverTheViewerItWorksOn", [](const fs::path& d) { copy_viewer(d, "other", RWXRX); },
     {"--exe", "other", "--export", "other"}, std::nullopt, "",
     "lumeda: other: Runtime error 005 at create other.\n", 5, {{"lumeda", "="}, {"other", "="}},
     {"lumeda", "other"}},
    {"ExeThatIsNoViewer", [](const fs::path& d) { write_file(d / "junk", std::string(50000, 'j')); },
     {"--exe", "junk", "--import", "-"}, lines(3), "",
     "lumeda: junk: File corrupted: Re-load from distribution disk!\n", 7, {{"lumeda", "="}, {"junk", "="}},
     {"lumeda", "junk"}},
};

// Each entry becomes a test named after it, so the names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Forms, LumedaCli, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return info.param.name; });

// Round trip: the shipped document exported and imported into a copy that
// held another text gives the copy the shipped document again.
TEST_F(LumedaCli, ExportThenImportRestoresTheDocument) {
    copy_viewer(dir, "other", RWXRX);
    std::string text = lines(60);
    ASSERT_EQ(plainrun::run({(dir / "lumeda").string(), "--exe", "other", "--import", "-"}, dir.string(), &text).code, 0);
    // Shows that the first import took effect. Without this check the last comparison would also
    // pass if neither import had changed the copy.
    ASSERT_EQ(document_of("other"), exported_after_import(60));
    ASSERT_EQ(plainrun::run({(dir / "lumeda").string(), "--exe", "other", "--import", "-"}, dir.string(), &shipped).code, 0);
    EXPECT_TRUE(document_of("other") == shipped);
}

// An import into another viewer works on that viewer's document: the lines
// behind the new text are its own, as when it loads the text itself.
TEST_F(LumedaCli, ImportIntoAnotherViewerKeepsItsLinesBehind) {
    copy_viewer(dir, "other", RWXRX);
    std::string many = lines(200), few = lines(30);
    ASSERT_EQ(plainrun::run({(dir / "lumeda").string(), "--exe", "other", "--import", "-"}, dir.string(), &many).code, 0);
    ASSERT_EQ(plainrun::run({(dir / "lumeda").string(), "--exe", "other", "--import", "-"}, dir.string(), &few).code, 0);
    EXPECT_EQ(document_of("other"), exported_after_import(30));
    std::string bytes = read_file(dir / "other");
    EXPECT_NE(bytes.find(std::string("\x08Line 150")), std::string::npos) << "line 150 of the earlier text";
}

// The import keeps the executable's mode, owner and extended attributes.
TEST_F(LumedaCli, ImportKeepsModeOwnerAndAttributes) {
    copy_viewer(dir, "other", RWXRX);
    // Giving a file to another user needs root, so the test fails here for an ordinary user.
    ASSERT_EQ(::chown((dir / "other").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod((dir / "other").c_str(), 0750), 0);
    const char value[] = "stamped";
    // The size leaves out the terminating null. A file system without user attributes skips the
    // test instead of failing it.
    if (::setxattr((dir / "other").c_str(), "user.origin", value, sizeof value - 1, 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    std::string text = lines(10);
    plainrun::Result r = plainrun::run({(dir / "lumeda").string(), "--exe", "other", "--import", "-"}, dir.string(), &text);
    ASSERT_EQ(r.code, 0) << r.err;
    struct stat st;
    ASSERT_EQ(::stat((dir / "other").c_str(), &st), 0);
    // The mask keeps the permission, set-id and sticky bits and drops the file type.
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    // Zero-filled, so the attribute, stored without a terminator, reads back as a C string.
    char got[32] = {};
    EXPECT_EQ(::getxattr((dir / "other").c_str(), "user.origin", got, sizeof got), ssize_t(sizeof value - 1));
    EXPECT_STREQ(got, value);
    EXPECT_EQ(document_of("other"), exported_after_import(10));
}

// The conventions: each without a terminal, the viewer untouched.
const plainrun::Convention CONVENTIONS[] = {
    {"Help", {"--help"}, "Usage: lumeda ", "", 0},
    {"Version", {"--version"}, "lumeda 5.20 (build ", "", 0},
    {"UnknownOption", {"--bogus"}, "", "lumeda: unknown option '--bogus' (try 'lumeda --help')\n", 2},
    {"Operand", {"notes.txt"}, "", "lumeda: unexpected argument 'notes.txt' (try 'lumeda --help')\n", 2},
    {"OperandAfterDoubleDash", {"--export", "-", "--", "x"}, "", "lumeda: unexpected argument 'x' (try 'lumeda --help')\n", 2},
    {"BothForms", {"--export", "a", "--import", "b"}, "", "lumeda: give one of --export and --import, once (try 'lumeda --help')\n", 2},
    {"ExeAlone", {"--exe", "other"}, "", "lumeda: --exe needs --export or --import (try 'lumeda --help')\n", 2},
    {"MissingValue", {"--import"}, "", "lumeda: option '--import' needs a value (try 'lumeda --help')\n", 2},
    {"EmptyValue", {"--export="}, "", "lumeda: --export needs a non-empty value (try 'lumeda --help')\n", 2},
    // An empty value is given, not absent: an empty --exe is no "this viewer".
    {"EmptyValueApart", {"--import", ""}, "", "lumeda: --import needs a non-empty value (try 'lumeda --help')\n", 2},
    {"EmptyExe", {"--exe=", "--export", "-"}, "", "lumeda: --exe needs a non-empty value (try 'lumeda --help')\n", 2},
    {"TextAlone", {"--text"}, "", "lumeda: --text needs --export (try 'lumeda --help')\n", 2},
    {"TextWithImport", {"--import", "-", "--text"}, "", "lumeda: --text needs --export (try 'lumeda --help')\n", 2},
    // Without arguments the viewer runs on the terminal, and needs one.
    {"ViewerNeedsTerminal", {}, "", "*", 1},
    {"DoubleDashAloneIsTheViewer", {"--"}, "", "*", 1},
};

TEST_F(LumedaCli, ConventionsWithoutTerminal) {
    // Read once before the loop, so each convention is held against the bytes from before the
    // first.
    std::string exe = read_file(dir / "lumeda");
    for (const plainrun::Convention& c : CONVENTIONS) {
        SCOPED_TRACE(c.name);
        plainrun::expect_convention((dir / "lumeda").string(), dir.string(), c);
        EXPECT_TRUE(read_file(dir / "lumeda") == exe);
        // A refused command line must leave no file either, such as the "a" named by --export in
        // the BothForms case.
        EXPECT_EQ(names(), std::vector<std::string>{"lumeda"});
    }
}

// --- The system's text: the import and --export --text in a given locale.

std::string u8s(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Runs the viewer copy in `dir` with LC_ALL set to `locale`.
plainrun::Result run_in_locale(const fs::path& dir, const std::string& locale, std::vector<std::string> args,
                               const std::string* input = nullptr) {
    std::vector<std::string> argv = {"env", "LC_ALL=" + locale, (dir / "lumeda").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return plainrun::run(argv, dir.string(), input);
}

const std::string UTF8 = "C.UTF-8", LATIN1 = "en_US.ISO-8859-1";

// A text as Linux writes it: UTF-8, LF line ends.
const std::string LINUX_NOTES = u8s(u8"Café notes\nnaïve ½ ░\n");

struct ImportCase {
    std::string name;
    std::string locale;
    std::string text;      // the file imported
    std::string err;
    std::string document;  // the export (dump format) afterwards
};

const ImportCase IMPORTS[] = {
    {"LinuxTextInUtf8Locale", UTF8, LINUX_NOTES, "", "Caf\x82 notes\r\nna\x8Bve \xAB \xB0\r\n" + empty_lines(22)},
    {"Utf8WithCrLf", UTF8, u8s(u8"Título\r\n→ ok\r\n"), "", "T\xA1tulo\r\n\x1A ok\r\n" + empty_lines(22)},
    // Outside a UTF-8 locale the bytes are code page 437, as F9 reads
    // them; the lines still end at LF.
    {"LinuxTextInCLocale", "C", LINUX_NOTES, "",
     "Caf\xC3\xA9 notes\r\nna\xC3\xAFve \xC2\xBD \xE2\x96\x91\r\n" + empty_lines(22)},
    {"LinuxTextInLatin1Locale", LATIN1, LINUX_NOTES, "",
     "Caf\xC3\xA9 notes\r\nna\xC3\xAFve \xC2\xBD \xE2\x96\x91\r\n" + empty_lines(22)},
    {"CharactersOutsideCodePage437", UTF8, u8s(u8"Prices\n5 €\n€ and – dash\n"),
     "lumeda: notes.txt: Warning: characters outside code page 437 stored as '?', the first in line 2\n",
     "Prices\r\n5 ?\r\n? and ? dash\r\n" + empty_lines(21)},
    // The dump's own format, code page 437 with CR LF, reads as it always did.
    {"DumpFormatInUtf8Locale", UTF8, "\xC9\xCD\xBB Caf\x82\r\n\xB3 \xAF\xAF \xB3\r\n", "",
     "\xC9\xCD\xBB Caf\x82\r\n\xB3 \xAF\xAF \xB3\r\n" + empty_lines(22)},
    {"LongUtf8LineCutAt79Characters", UTF8, u8s(u8"Title\n") + [] {
         std::string l;
         for (int i = 0; i < 90; ++i) l += u8s(u8"é");
         return l;
     }() + "\n", "", "Title\r\n" + std::string(79, '\x82') + "\r\n" + empty_lines(22)},
};

// The viewer run as a user runs it on a file of theirs: `--import notes.txt`.
TEST_F(LumedaCli, ImportReadsTheSystemsText) {
    for (const ImportCase& c : IMPORTS) {
        SCOPED_TRACE(c.name);
        fs::copy_file(LUMEDA_EXE, dir / "lumeda", fs::copy_options::overwrite_existing);
        write_file(dir / "notes.txt", c.text);
        plainrun::Result r = run_in_locale(dir, c.locale, {"--import", "notes.txt"});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(document_of("lumeda"), c.document);
    }
}

// A document with a picture glyph (0x01), lines, a letter and a NUL byte,
// stored in the dump's format.
const std::string GLYPHS_DUMP = std::string("\x01\xC9\xCD\xBB \x82") + '\0' + "x\r\nline\r\n";

struct TextExportCase {
    std::string locale;
    std::string first_line;  // as --text writes it
};

TEST_F(LumedaCli, ExportTextWritesTheLocalesEncodingWithLfLineEnds) {
    ASSERT_EQ(run_in_locale(dir, "C", {"--import", "-"}, &GLYPHS_DUMP).code, 0);
    const TextExportCase cases[] = {
        {UTF8, u8s(u8"☺╔═╗ é x")},
        // Glyphs the locale lacks as the screen's ASCII stand-ins.
        {"C", "o+-+ e x"},
        {LATIN1, "o+-+ \xE9 x"},
    };
    for (const TextExportCase& c : cases) {
        SCOPED_TRACE(c.locale);
        std::string want = c.first_line + "\nline\n" + std::string(22, '\n');
        plainrun::Result r = run_in_locale(dir, c.locale, {"--export", "-", "--text"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, want);
        std::error_code ec;
        fs::remove(dir / "doc.txt", ec);
        r = run_in_locale(dir, c.locale, {"--text", "--export", "doc.txt"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(read_file(dir / "doc.txt"), want);
    }
    // Without --text the export stays the dump's format in every locale.
    plainrun::Result r = run_in_locale(dir, UTF8, {"--export", "-"});
    EXPECT_EQ(r.out, GLYPHS_DUMP + empty_lines(22));
}

// In a UTF-8 locale the text export is read back to the same document:
// every glyph is one code page 437 character.
TEST_F(LumedaCli, ExportTextThenImportGivesTheDocumentBack) {
    plainrun::Result text = run_in_locale(dir, UTF8, {"--export", "-", "--text"});
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_NE(text.out.find(u8s(u8"═")), std::string::npos) << "the shipped document as UTF-8";
    copy_viewer(dir, "other", RWXRX);
    std::string blank = lines(3);
    ASSERT_EQ(plainrun::run({(dir / "lumeda").string(), "--exe", "other", "--import", "-"}, dir.string(), &blank).code, 0);
    plainrun::Result r = run_in_locale(dir, UTF8, {"--exe", "other", "--import", "-"}, &text.out);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(document_of("other") == shipped);
}


}  // namespace
