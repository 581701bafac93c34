// Text dump and load on real files in a scratch directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "dos/dosfile.h"
#include "pc/cp437.h"
#include "textio.h"
#include "viewer_fixture.h"

using namespace viewertest;
namespace fs = std::filesystem;

namespace {

// The tests put small texts into files in the scratch directory, run LOADTEXT, DUMPTEXT,
// READSYSTEMTEXT or FILEOF, and compare the document in TXTEQU, its last index, the status row and
// the files. The document and KBKEY are global, so a loop over cases calls fresh() before each
// one. Where a message may wait for an answer, a key is queued first, and whether it was taken
// tells if the message appeared. Several tests join dump and load, since the text must survive the
// way to the file and back.
class TextIO : public ViewerTest {
protected:
    // Lines "L0", "L1", ... joined with `end`, `end` after the last too when
    // `trailing`.
    static std::string numbered(int n, const std::string& end = "\r\n", bool trailing = true) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            s += "L" + std::to_string(i);
            // Only the end after the last line depends on `trailing`: two lines without it give
            // "L0", the end, "L1".
            if (trailing || i + 1 < n) s += end;
        }
        return s;
    }
    // Column 80 is left out because the status text fills just 79 columns.
    static std::string status() { return headless::headless_row_text(25).substr(0, 79); }
    // The tail is added before padding, so the comparison covers the whole status width, blanks
    // included.
    static std::string status_of(const char8_t* utf8, const std::string& tail = "") {
        return PADRT(cp437_at_run_time(utf8).value() + tail, 79).str();
    }
    // The document as DUMPTEXT writes it.
    static std::string document_bytes() {
        std::string s;
        // MAXENT is the last index, not a count: 23 means 24 lines are written.
        for (int i = 0; i <= MAXENT; ++i) s += TXTEQU[i].str() + "\r\n";
        return s;
    }
};

TEST_F(TextIO, FileOfIsTrueOnlyForAFileThatOpensForReadingAndWriting) {
    write_file("RW.DAT", "x");
    write_file("RO.DAT", "x");
    ::chmod("RO.DAT", 0444);
    fs::create_directory("SUB");
    struct {
        const char* name;
        // The routine tries to open the file for reading and writing, so a read-only file and a
        // directory count as absent, while the case of the name does not matter.
        bool exists;
    } cases[] = {{"RW.DAT", true}, {"rw.dat", true}, {"RO.DAT", false}, {"SUB", false},
                 {"MISSING.DAT", false}, {"", false}, {"NOWHERE/RW.DAT", false}};
    for (auto& c : cases) EXPECT_EQ(FILEOF(c.name), c.exists) << "'" << c.name << "'";
    // The failed opens above must leave no error pending and the I/O checks switched on.
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_TRUE(dos::io_checks());
}

struct LoadCase {
    const char* what;
    std::string bytes;
    int maxent;
    bool warning;
    std::vector<std::pair<int, std::string>> lines;  // expected TXTEQU[i]
};

TEST_F(TextIO, LoadTakesLinesAndCompletesTheLastPage) {
    std::string longline(100, 'w');
    std::string lf_only = numbered(30, "\n");
    std::string l277 = numbered(277);
    // Only CR LF ends a line here: 30 lines joined by LF arrive as one, cut to 79 characters. The
    // rest of an overlong line is dropped and does not become a line of its own. Behind 277 lines
    // even one more empty line brings the warning, but text after Ctrl-Z does not count.
    const LoadCase cases[] = {
        {"empty file", "", 23, false, {{0, ""}, {1, ""}, {23, ""}}},
        {"24 lines", numbered(24), 23, false, {{0, "L0"}, {23, "L23"}}},
        {"25 lines", numbered(25), 46, false, {{24, "L24"}, {25, ""}, {46, ""}}},
        {"277 lines", l277, 276, false, {{0, "L0"}, {276, "L276"}}},
        {"277 lines, no line end after the last", numbered(277, "\r\n", false), 276, false, {{276, "L276"}}},
        {"278 lines, the last empty", l277 + "\r\n", 276, true, {{276, "L276"}}},
        {"278 lines", numbered(278), 276, true, {{0, "L0"}, {276, "L276"}}},
        {"277 lines, Ctrl-Z and more", l277 + "\x1A" + "more\r\ntext\r\n", 276, false, {{276, "L276"}}},
        {"Ctrl-Z inside", "T\r\nA\r\nB\x1A" "C\r\nD\r\n", 23, false, {{0, "T"}, {1, "A"}, {2, "B"}, {3, ""}}},
        {"long line", "T\r\n" + longline + "\r\nnext\r\n", 23, false, {{1, longline.substr(0, 79)}, {2, "next"}}},
        {"LF-only line ends", lf_only, 23, false, {{0, lf_only.substr(0, 79)}, {1, ""}}},
        {"LF inside a line", "a\nb\r\nc", 23, false, {{0, "a\nb"}, {1, "c"}}},
        {"tabs and controls kept", "\tx\x01\r\n", 23, false, {{0, "\tx\x01"}}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        write_file("LUMEDA.TXT", c.bytes);
        // The key is queued in every case, but only the warning takes it. One key left and KBKEY
        // still FNK9 therefore mean that nothing waited.
        headless::headless_push_key(pc::PcKey{'x', 0});
        KBKEY = FNK9;
        LOADTEXT();
        EXPECT_EQ(static_cast<int>(MAXENT), c.maxent);
        EXPECT_TRUE(UPDATED);
        EXPECT_EQ(headless::headless_keys_left(), c.warning ? 0 : 1) << "warning shown or not";
        EXPECT_EQ(KBKEY, c.warning ? 'x' : FNK9);
        for (auto& [i, text] : c.lines) EXPECT_EQ(TXTEQU[i].str(), text) << "line " << i;
        if (c.warning)
            EXPECT_EQ(status(), status_of(u8" »»══» Warning: Text may be lost!  Press \"ENTER\"."));
        else
            EXPECT_EQ(status(), status_of(u8" »»══» Loading Text From: ", "LUMEDA.TXT"));
    }
}

// The import's reading of the system's text: the same file as F9 reads it,
// but with LF line ends and, when the locale is UTF-8, UTF-8 decoded.
struct SystemTextCase {
    const char* what;
    std::string bytes;
    bool utf8_locale;
    int last;       // KEX afterwards: the last line read
    bool more;      // text left behind the 277 lines
    int lossy;      // the first line with a '?', from 1
    std::vector<std::pair<int, std::string>> lines;  // expected TXTEQU[i], code page 437
};

// In C++20 a u8 literal consists of char8_t, which does not convert to std::string; the cast takes
// over its bytes unchanged.
std::string u8s(const char8_t* s) { return reinterpret_cast<const char*>(s); }
std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

TEST_F(TextIO, SystemTextReadingTakesLfLineEndsAndUtf8) {
    const std::string e_acute = u8s(u8"é");
    // 0xC9 opens a two-byte UTF-8 sequence, but 0xCD cannot continue one, so this text is invalid
    // as UTF-8 and must be taken byte for byte.
    const std::string cp437_shipped_like = "\xC9\xCD\xBB Caf\x82 \xAF\xAF\r\n\xB3 box \xB3\r\n";
    // The choice between UTF-8 and raw bytes falls once for the whole text: a single bad byte,
    // even in the part of a line that is cut off, keeps every line undecoded, while bytes after
    // Ctrl-Z have no say. The limit of 79 applies after decoding: 100 two-byte letters give 79
    // characters, but read raw, one such letter and 77 'x' already fill the line.
    const SystemTextCase cases[] = {
        {"LF line ends", "Title\nOne\nTwo\n", true, 2, false, 0, {{0, "Title"}, {1, "One"}, {2, "Two"}}},
        {"CR LF, CR and LF mixed", "a\r\nb\rc\nd", true, 3, false, 0, {{0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}}},
        {"LF CR is two line ends", "a\n\rb", true, 2, false, 0, {{0, "a"}, {1, ""}, {2, "b"}}},
        {"UTF-8 decoded", u8s(u8"Café ☺\n╔═╗\n"), true, 1, false, 0, {{0, "Caf\x82 \x01"}, {1, "\xC9\xCD\xBB"}}},
        {"UTF-8 with CR LF decoded", u8s(u8"naïve\r\nü\r\n"), true, 1, false, 0, {{0, "na\x8Bve"}, {1, "\x81"}}},
        {"UTF-8 in a locale that is not", u8s(u8"Café\n"), false, 0, false, 0, {{0, "Caf\xC3\xA9"}}},
        {"code page 437 as it is", cp437_shipped_like, true, 1, false, 0,
         {{0, "\xC9\xCD\xBB Caf\x82 \xAF\xAF"}, {1, "\xB3 box \xB3"}}},
        {"one byte that is not UTF-8 keeps every line's bytes", u8s(u8"Café\n") + "\x82\n", true, 1, false, 0,
         {{0, "Caf\xC3\xA9"}, {1, "\x82"}}},
        {"an error in the skipped part of a long line counts", u8s(u8"é") + std::string(100, 'x') + "\xFF\n", true,
         0, false, 0, {{0, "\xC3\xA9" + std::string(77, 'x')}}},
        {"79 characters after decoding", repeat(e_acute, 100) + "\n", true, 0, false, 0,
         {{0, std::string(79, '\x82')}}},
        {"four-byte characters fill a line", repeat(u8s(u8"😀"), 80) + "\nnext\n", true, 1, false, 1,
         {{0, std::string(79, '?')}, {1, "next"}}},
        {"a byte-order mark dropped", u8s(u8"\uFEFFTitle é\n"), true, 0, false, 0, {{0, "Title \x82"}}},
        {"the first line with a character outside code page 437", u8s(u8"ok\nfine\n5 €\n— dash\n"), true, 3,
         false, 3, {{2, "5 ?"}, {3, "? dash"}}},
        {"277 LF lines fill the document", numbered(277, "\n"), true, 276, false, 0, {{276, "L276"}}},
        {"278 LF lines leave one", numbered(278, "\n"), true, 276, true, 0, {{276, "L276"}}},
        {"Ctrl-Z ends the text", u8s(u8"é\n\x1A") + "\xFF", true, 0, false, 0, {{0, "\x82"}}},
        {"empty", "", true, -1, false, 0, {}},
    };
    for (const SystemTextCase& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        write_file("IN.TXT", c.bytes);
        dos::assign(TXTFILE, "IN.TXT");
        dos::text_reset(TXTFILE);
        // The result counts lines from 1 and KEX from 0. The euro sign in TXTEQU[2] gives 3, and
        // the dash in the line after it does not change that. An empty file leaves KEX at -1.
        EXPECT_EQ(READSYSTEMTEXT(c.utf8_locale), c.lossy);
        EXPECT_EQ(static_cast<int>(KEX), c.last);
        // The end of file must be tested before the close; text still unread here is what did not
        // fit into the 277 lines.
        EXPECT_EQ(!dos::eof(TXTFILE), c.more);
        dos::close(TXTFILE);
        for (auto& [i, text] : c.lines) EXPECT_EQ(TXTEQU[i].str(), text) << "line " << i;
    }
}

// A dump read back as the system's text gives the document back, in a
// UTF-8 locale too: the shipped document is no UTF-8.
TEST_F(TextIO, SystemTextReadingOfADumpGivesTheDocumentBack) {
    DUMPTEXT();
    dos::assign(TXTFILE, "LUMEDA.TXT");
    dos::text_reset(TXTFILE);
    // The result 0 says that no character was replaced by '?', and the locale flag is true to show
    // that the dump's bytes are still not decoded.
    EXPECT_EQ(READSYSTEMTEXT(true), 0);
    dos::close(TXTFILE);
    EXPECT_EQ(static_cast<int>(KEX), MAXENT);
    for (int i = 0; i <= MAXENT; ++i) EXPECT_EQ(TXTEQU[i].str(), shipped_record().TXTSTRREC[i].str()) << i;
}

TEST_F(TextIO, LoadChangesOnlyTheLengthOfEmptiedLinesAndNothingAboveMaxent) {
    const TABREC& shipped = shipped_record();
    // Three lines fill indices 0 to 2; the page is then completed with empty lines up to 23.
    write_file("LUMEDA.TXT", numbered(3));
    LOADTEXT();
    ASSERT_EQ(static_cast<int>(MAXENT), 23);
    // Line 10 was emptied: length 0, characters as before.
    EXPECT_EQ(TXTEQU[10].len, 0);
    EXPECT_EQ(std::memcmp(TXTEQU[10].ch, shipped.TXTSTRREC[10].ch, 79), 0);
    // Lines above the new MAXENT keep the shipped text.
    for (int i = 24; i <= LASTLINE; ++i)
        ASSERT_TRUE(std::memcmp(&TXTEQU[i], &shipped.TXTSTRREC[i], 80) == 0) << "line " << i;
    // A stored line keeps the bytes behind its new length.
    EXPECT_EQ(TXTEQU[1].len, 2);
    // "L1" takes 2 of the 79 characters, so the other 77 must still be the shipped ones.
    EXPECT_EQ(std::memcmp(TXTEQU[1].ch + 2, shipped.TXTSTRREC[1].ch + 2, 77), 0);
}

TEST_F(TextIO, LoadOfAMissingFileShowsTheMessageAndChangesNothing) {
    const char* variants[] = {"no file", "a directory"};
    for (const char* v : variants) {
        SCOPED_TRACE(v);
        fresh();
        if (std::string(v) == "a directory") fs::create_directory("LUMEDA.TXT");
        // The answer is deliberately not Enter: KBKEY must hold ENTK afterwards whatever key was
        // pressed.
        headless::headless_push_key(pc::PcKey{0, 0x44});  // F10 answers
        KBKEY = FNK9;
        LOADTEXT();
        EXPECT_EQ(KBKEY, ENTK);
        EXPECT_FALSE(UPDATED);
        // Comparing the whole record catches a change in the attributes or the offset as well as
        // in the lines.
        EXPECT_EQ(std::memcmp(&LUMEDAREC, &shipped_record(), sizeof(TABREC)), 0);
        EXPECT_EQ(status(), status_of(u8" »»══» File Not Found: ", "LUMEDA.TXT, Press \"ENTER\"."));
        EXPECT_EQ(dos::io_result(), 0);
    }
}

TEST_F(TextIO, ReadOnlyTextFileLoads) {
    write_file("LUMEDA.TXT", "Title\r\nOne\r\n");
    ::chmod("LUMEDA.TXT", 0444);
    // Loading needs read access only, unlike FILEOF, which reports such a file as absent.
    LOADTEXT();
    EXPECT_TRUE(UPDATED);
    EXPECT_EQ(TXTEQU[0].str(), "Title");
    EXPECT_EQ(TXTEQU[1].str(), "One");
}

TEST_F(TextIO, LoadIsFoundCaseInsensitively) {
    write_file("lumeda.txt", "lower\r\n");
    LOADTEXT();
    EXPECT_EQ(TXTEQU[0].str(), "lower");
}

TEST_F(TextIO, DumpWritesTheDocumentAndKeepsOneOlderCopy) {
    // An unchanged KBKEY shows that a successful dump does not wait for a key.
    KBKEY = FNK6;
    DUMPTEXT();
    EXPECT_EQ(KBKEY, FNK6);
    // This copy is kept because the document changes below, and the backup must hold the text as
    // first dumped.
    std::string first = document_bytes();
    EXPECT_EQ(read_file("LUMEDA.TXT"), first);
    // Without an earlier text there is nothing to keep, so no backup appears.
    EXPECT_FALSE(fs::exists("LUMEDA.BAK"));
    EXPECT_EQ(status(), status_of(u8" »»══» Dumping Text To: ", "LUMEDA.TXT"));

    TXTEQU[1] = "changed";
    DUMPTEXT();
    EXPECT_EQ(read_file("LUMEDA.BAK"), first);
    EXPECT_EQ(read_file("LUMEDA.TXT"), document_bytes());

    // A third text tells whether the backup follows the latest file or still holds the first dump.
    write_file("LUMEDA.TXT", "third\r\n");
    DUMPTEXT();
    EXPECT_EQ(read_file("LUMEDA.BAK"), "third\r\n");  // the older backup was erased
}

TEST_F(TextIO, DumpAndLoadGiveTheDocumentBack) {
    write_file("LUMEDA.TXT", numbered(30));
    LOADTEXT();
    ASSERT_EQ(static_cast<int>(MAXENT), 46);
    DUMPTEXT();
    std::string dumped = read_file("LUMEDA.TXT");
    std::string empties;
    // Thirty lines end at index 29 and the page at 46, which adds 17 empty lines to the dump.
    for (int i = 30; i <= 46; ++i) empties += "\r\n";
    EXPECT_EQ(dumped, numbered(30) + empties);  // the page-filling lines too
    // The record is copied first because the load writes over the same memory.
    TABREC before = LUMEDAREC;
    LOADTEXT();
    EXPECT_EQ(static_cast<int>(MAXENT), 46);
    for (int i = 0; i <= 46; ++i) EXPECT_EQ(TXTEQU[i].str(), before.TXTSTRREC[i].str()) << i;

    // The shipped document survives the round trip too.
    fresh();
    DUMPTEXT();
    LOADTEXT();
    // The shipped document ends on a full page, 7 * 23 = 161, so loading it adds no lines.
    EXPECT_EQ(static_cast<int>(MAXENT), 161);
    for (int i = 0; i <= 161; ++i)
        EXPECT_EQ(TXTEQU[i].str(), shipped_record().TXTSTRREC[i].str()) << i;
}

TEST_F(TextIO, DumpOverAReadOnlyTextShowsUnableToOpenAndKeepsIt) {
    write_file("LUMEDA.TXT", "keep me\r\n");
    ::chmod("LUMEDA.TXT", 0444);
    // This message leaves the answering key in KBKEY, unlike the one for a missing file, which
    // sets ENTK.
    headless::headless_push_key(pc::PcKey{'y', 0});
    KBKEY = FNK6;
    DUMPTEXT();
    EXPECT_EQ(KBKEY, 'y');
    EXPECT_EQ(status(), status_of(u8" »»══» Error: Unable to open: ", "LUMEDA.TXT"));
    EXPECT_EQ(read_file("LUMEDA.TXT"), "keep me\r\n");
    // No backup means that the old text was not moved aside before the dump gave up.
    EXPECT_FALSE(fs::exists("LUMEDA.BAK"));
}

TEST_F(TextIO, DumpWithAReadOnlyBackupIsAFatalError5) {
    write_file("LUMEDA.TXT", "text\r\n");
    write_file("LUMEDA.BAK", "backup\r\n");
    ::chmod("LUMEDA.BAK", 0444);
    try {
        // The older backup has to go before the text can take its name. It is read-only here, so
        // the dump ends in a runtime error and not in a message.
        DUMPTEXT();
        FAIL() << "did not stop";
    } catch (const pc::ProgramHalted& h) {
        EXPECT_EQ(h.exit_code, 5);
    }
    ASSERT_EQ(headless::headless_reports().size(), 1u);
    EXPECT_EQ(headless::headless_reports()[0].rfind("Runtime error 005 at ", 0), 0u) << headless::headless_reports()[0];
    // The stop comes before the rename, so both files must still have their contents.
    EXPECT_EQ(read_file("LUMEDA.TXT"), "text\r\n");
    EXPECT_EQ(read_file("LUMEDA.BAK"), "backup\r\n");
}

}  // namespace
