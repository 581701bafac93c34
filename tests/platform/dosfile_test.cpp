// DOS files on the real file system, as they are on every host: text lines,
// name resolution, errors, the read-only rule, rename and erase, record I/O
// and 32-bit positions, time stamps, and the program's own file. Each test
// works in a fresh temp dir. What only POSIX has (links, special files,
// process limits, busy executables) is in dosfile_posix_test.cpp.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dos/dos_errors.h"
#include "dos/dosfile.h"
#include "dosfile_fixture.h"
#include "file_setup.h"
#include "headless/headless.h"
#include "pc/machine.h"
#include "pc/shortstr.h"
#include "rt/power_on.h"
#include "rt/runtime.h"

using namespace pc;
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Text lines
// ---------------------------------------------------------------------------

struct LineCase {
    // Goes into SCOPED_TRACE, so a failing row of the table names itself in the report.
    const char* what;
    std::string bytes;
    // The most bytes one read may store. The loop below reads into an 80-byte buffer, so a new
    // case must stay at 80 or less.
    int capacity;
    // The lines expected in order. An empty list means eof is true before the first read, which
    // differs from {""}, one line of length zero.
    std::vector<std::string> lines;
};

TEST_F(DosFiles, TextLinesFollowTheLineEndRules) {
    // LF counts as an ordinary character here, so this is one line of five bytes (a, b, LF, c, d).
    // It fills the capacity of 5 exactly and nothing is cut.
    const std::string lone_lf_line = "ab\ncd";
    // Two cases need care when edited. The Ctrl-Z text is joined from two strings because in one
    // literal the escape would swallow the hex digits c and d that follow. The 511 x's put the CR
    // at offset 511, the last byte of a 512-byte block, so its LF is the first byte of the next
    // block and must still be taken as part of the same line end.
    const std::vector<LineCase> cases = {
        {"CR alone ends a line", "ab\rcd", 5, {"ab", "cd"}},
        {"CR LF ends a line", "ab\r\ncd\r\n", 5, {"ab", "cd"}},
        {"lone LF is a character", "ab\ncd\r\n", 5, {lone_lf_line}},
        {"LF CR: LF is text, CR ends", "a\n\rb", 5, {"a\n", "b"}},
        {"CR CR LF: an empty line", "a\r\r\nb", 5, {"a", "", "b"}},
        {"CR CR at the end", "a\r\r", 5, {"a", ""}},
        {"Ctrl-Z ends the text", std::string("ab\x1A") + "cd\r\n", 5, {"ab"}},
        {"Ctrl-Z behind a line end", "ab\r\n\x1A\r\nmore", 5, {"ab"}},
        {"last line without line end", "ab\r\ncd", 5, {"ab", "cd"}},
        {"longer than the capacity: rest skipped", "abcdefgh\r\nxy", 5, {"abcde", "xy"}},
        {"capacity exactly reached", "abcde\r\nxy", 5, {"abcde", "xy"}},
        {"empty file", "", 5, {}},
        {"only Ctrl-Z", "\x1A", 5, {}},
        {"a single line end", "\r\n", 5, {""}},
        {"CR at the buffer edge, LF behind it", std::string(511, 'x') + "\r\ny", 79,
         {std::string(79, 'x'), "y"}},
        {"long line across buffer refills", std::string(1500, 'q') + "\rz", 79,
         {std::string(79, 'q'), "z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("T.TXT", c.bytes);
        dos::DosFile f;
        dos::assign(f, at("T.TXT"));
        dos::text_reset(f);
        std::vector<std::string> got;
        uint8_t buf[80];
        // The limit of ten lines ends the loop even if eof never turns true, so a broken reader
        // fails the comparison instead of hanging the test.
        while (!dos::eof(f) && got.size() < 10) {
            int n = read_line(f, buf, c.capacity);
            // The line is built from the returned count, because the buffer is not expected to
            // hold a terminator.
            got.emplace_back(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
        }
        EXPECT_EQ(got, c.lines);
        EXPECT_TRUE(dos::eof(f));
        // A count of 0 also stands for an empty line, so only eof tells the two apart. That is why
        // the loop asks eof before each read.
        EXPECT_EQ(read_line(f, buf, c.capacity), 0) << "a read at the end moves nothing";
        close(f);
        // Covers the whole round: neither the reads, nor the extra one at the end, nor the close
        // may have recorded an error.
        EXPECT_EQ(dos::io_result(), 0);
    }
}

// A loop of the form "while not eof, read a line" relies on this. If eof turned true only after a
// failed read, such a loop would deliver an extra empty line after "abc".
TEST_F(DosFiles, EofIsTrueRightAfterTheLastLineEnd) {
    put("T.TXT", "abc\r\n");
    dos::DosFile f;
    dos::assign(f, at("T.TXT"));
    dos::text_reset(f);
    EXPECT_FALSE(dos::eof(f));
    ShortString<79> line;
    read_line(f, line);
    EXPECT_EQ(line.view(), "abc");
    EXPECT_TRUE(dos::eof(f));
    close(f);
}

// Writes lines of 0, 3, 6 up to 117 bytes, then reads them back through the same file variable.
// The forty lines make 2340 bytes of text and 80 of line ends, so the output is far longer than
// any single line.
TEST_F(DosFiles, WrittenLinesEndInCrLfAndSurviveBufferFlushes) {
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) lines.push_back(std::string(static_cast<size_t>(i * 3), char('A' + i % 26)));
    // Tab, Escape and bytes above 127 must pass both ways unchanged. A Ctrl-Z could not be added
    // here, since reading back would stop at it.
    lines.push_back("tab\there \x1B and \xAE\xAF");
    dos::DosFile f;
    dos::assign(f, at("OUT.TXT"));
    dos::text_rewrite(f);
    std::string expect;
    for (auto& l : lines) {
        dos::write_line(f, l);
        expect += l + "\r\n";
    }
    // The file is compared only after the close, by when every written byte must have reached it.
    close(f);
    EXPECT_EQ(get("OUT.TXT"), expect);

    // No new assign is needed: the variable keeps its name through the close and can be opened
    // again in another mode.
    dos::text_reset(f);
    std::vector<std::string> back;
    // 255 is well above the longest line, 117 bytes, so no line is cut and the comparison is
    // exact.
    uint8_t buf[255];
    while (!dos::eof(f)) {
        int n = read_line(f, buf, 255);
        back.emplace_back(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    }
    close(f);
    EXPECT_EQ(back, lines);
}

TEST_F(DosFiles, TextCreateEmptiesAnExistingFileAndUsesDefaultMode) {
    put("OLD.TXT", "old contents\r\n");
    dos::DosFile f;
    dos::assign(f, at("OLD.TXT"));
    dos::text_rewrite(f);
    // The new text is shorter than the old, 5 bytes against 14, so any remains of the old contents
    // would show behind it.
    dos::write_line(f, "new");
    close(f);
    EXPECT_EQ(get("OLD.TXT"), "new\r\n");

    {
        // Bound to this block, so it is in place when the file is created and gone before the mode
        // is compared.
        testfiles::DefaultFileMode default_mode;
        // Assigning again points the closed variable at another file.
        assign(f, at("FRESH.TXT"));
        text_rewrite(f);
        close(f);
    }
    ASSERT_TRUE(exists("FRESH.TXT"));
    EXPECT_EQ(testfiles::mode_of(at("FRESH.TXT")), testfiles::kDefaultFileMode);
}

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

TEST_F(DosFiles, CreateReusesAFileOfAnotherCaseAndOtherwiseKeepsTheSpelling) {
    // The name on disk is lower case while the program asks for MENU.EXE. On a host that tells
    // case apart, a plain create would make a second file beside it.
    put("menu.exe", "old");
    dos::DosFile f;
    dos::assign(f, at("MENU.EXE"));
    dos::rewrite(f, 1);
    dos::block_write(f, "new", 3);
    close(f);
    assign(f, at("New.Txt"));
    rewrite(f, 1);
    close(f);
    // Two entries prove that no second menu file appeared. The order is by byte value, where 'N'
    // (78) sorts before 'm' (109).
    EXPECT_EQ(listing(), (std::vector<std::string>{"New.Txt", "menu.exe"}));
    EXPECT_EQ(get("menu.exe"), "new");
}

TEST_F(DosFiles, RelativeNamesWithBackslashesResolveFromTheCurrentDirectory) {
    fs::create_directory(at("sub"));
    put("sub/file.txt", "x");
    // The current directory belongs to the whole process, so it is saved here and put back below.
    // Nothing in between may leave the test early, or later tests would run in the wrong
    // directory.
    const fs::path old_cwd = fs::current_path();
    fs::current_path(dir);
    dos::DosFile f;
    dos::assign(f, "sub\\FILE.TXT");
    // With checks on, a failed open would throw and skip the restore. With checks off it leaves a
    // code that is kept in r and judged at the end.
    dos::set_io_checks(false);
    dos::reset(f);
    int r = dos::io_result();
    // Closing a file that never opened would record an error of its own.
    if (r == 0) close(f);
    fs::current_path(old_cwd);
    EXPECT_EQ(r, 0);
}

// ---------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------

TEST_F(DosFiles, MissingFilesAndPathsGiveTheirDosNumbers) {
    // An ordinary file, used below as if it were a directory. A name leading through it gives 3,
    // path not found, and not 2.
    put("plain", "x");
    dos::set_io_checks(false);
    // The table separates two kinds of failure: 2 when the directory exists but the last part of
    // the name does not, 3 when something on the way to it is missing or no directory.
    struct Case {
        const char* what;
        std::function<void(dos::DosFile&)> op;
        std::string name;
        int code;
    } cases[] = {
        {"open missing file", [](dos::DosFile& f) { dos::reset(f); }, at("NONE.TXT"), 2},
        {"open read only missing", [](dos::DosFile& f) { dos::reset_read_only(f); }, at("NONE.TXT"), 2},
        {"text open missing", [](dos::DosFile& f) { dos::text_reset(f); }, at("NONE.TXT"), 2},
        {"erase missing", [](dos::DosFile& f) { dos::erase(f); }, at("NONE.TXT"), 2},
        {"rename missing", [](dos::DosFile& f) { rename(f, "x"); }, at("NONE.TXT"), 2},
        {"open in missing dir", [](dos::DosFile& f) { dos::reset(f); }, at("nodir/A.TXT"), 3},
        {"create in missing dir", [](dos::DosFile& f) { dos::rewrite(f); }, at("nodir/A.TXT"), 3},
        {"text create in missing dir", [](dos::DosFile& f) { dos::text_rewrite(f); }, at("nodir/A.TXT"), 3},
        {"a file on the way", [](dos::DosFile& f) { dos::reset(f); }, at("plain/A.TXT"), 3},
        {"empty name", [](dos::DosFile& f) { dos::reset(f); }, "", 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        dos::DosFile f;
        dos::assign(f, c.name);
        c.op(f);
        // Reading the code also clears it, so each case starts without the error of the one
        // before.
        EXPECT_EQ(dos::io_result(), c.code);
        // A failed open must not leave the variable half open, or a later open or close would act
        // on a file that was never there.
        EXPECT_EQ(f.state, dos::FileState::Closed);
    }
}

TEST_F(DosFiles, OperationsOnAClosedFileGive103) {
    dos::set_io_checks(false);
    dos::DosFile f;
    // No such file exists on disk either. Getting 103 and not 2 shows that the operations look at
    // the state of the variable before anything else.
    dos::assign(f, at("X"));
    uint8_t buf[4];
    struct Case {
        const char* what;
        // Results of the calls are dropped on purpose, since only the recorded code is compared.
        std::function<void()> op;
    } cases[] = {
        {"close", [&] { close(f); }},
        {"block read", [&] { dos::block_read(f, buf, 1); }},
        {"block write", [&] { dos::block_write(f, buf, 1); }},
        {"seek", [&] { dos::seek(f, 0); }},
        {"file size", [&] { dos::file_size(f); }},
        {"read line", [&] { read_line(f, buf, 4); }},
        {"write line", [&] { dos::write_line(f, "x"); }},
        {"get time", [&] { dos::get_ftime(f); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.op();
        EXPECT_EQ(dos::io_result(), dos::DOS_FILE_NOT_OPEN);
    }
}

TEST_F(DosFiles, AFailureStaysRecordedUntilReadAndReadingClearsIt) {
    put("OK.TXT", "x");
    dos::set_io_checks(false);
    dos::DosFile missing, ok;
    dos::assign(missing, at("MISSING"));
    assign(ok, at("OK.TXT"));
    dos::reset(missing);
    reset(ok);  // succeeds, does not hide the failure
    close(ok);
    // The first failure is kept although two operations succeeded after it. The first read returns
    // 2 and resets the record, so the second returns 0.
    EXPECT_EQ(dos::io_result(), 2);
    EXPECT_EQ(dos::io_result(), 0);
}

// Checks are not switched off here, so each failing operation throws ProgramHalted and leaves one
// line of report. The number is padded to three digits. In a quoted name the plain parts stand in
// '...' and a control byte in $'...', so A, LF, B becomes 'A'$'\n''B'. A rename reports both
// names, each quoted by itself.
TEST_F(DosFiles, WithChecksOnAFailureIsAFatalRuntimeError) {
    struct Case {
        std::function<void(dos::DosFile&)> op;
        std::string name;
        // Serves twice: as the DOS error number inside the report and as the exit code of the
        // halted program.
        int code;
        std::string report;
    } cases[] = {
        {[](dos::DosFile& f) { dos::reset(f); }, at("LUMEDA.TXT"), 2, "Runtime error 002 at open " + at("LUMEDA.TXT") + "."},
        {[](dos::DosFile& f) { dos::rewrite(f); }, at("no/X.EXE"), 3, "Runtime error 003 at create " + at("no/X.EXE") + "."},
        {[](dos::DosFile& f) { close(f); }, "A.TXT", 103, "Runtime error 103 at close A.TXT."},
        // A name with a control byte shows quoted, so that the report stays one line.
        {[](dos::DosFile& f) { dos::reset(f); }, at("A\nB"), 2, "Runtime error 002 at open '" + at("A") + "'$'\\n''B'."},
        {[](dos::DosFile& f) { rename(f, "C\x1B" "D"); }, at("A\x7F"), 2,
         "Runtime error 002 at rename '" + at("A") + "'$'\\177' to 'C'$'\\e''D'."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.report);
        // Every case ends in a halt, so each one starts on a machine that is powered on anew.
        rt::power_on_headless();
        dos::DosFile f;
        dos::assign(f, c.name);
        try {
            c.op(f);
            // Reached only if the operation returned, which it must not do with checks on.
            ADD_FAILURE() << "no stop";
        } catch (const ProgramHalted& h) {
            EXPECT_EQ(h.exit_code, c.code);
        }
        // Has to be an ASSERT, because back() on an empty list is undefined.
        ASSERT_FALSE(headless::headless_reports().empty());
        EXPECT_EQ(headless::headless_reports().back(), c.report);
    }
}

// ---------------------------------------------------------------------------
// Read-only files and access
// ---------------------------------------------------------------------------

TEST_F(DosFiles, AFileWithoutWriteBitsIsReadOnlyForEveryoneRootIncluded) {
    // Mode 0444 has no write bit for anyone. On POSIX root may write to such a file all the same,
    // so the refusals below cannot be left to the system and have to come from the mode itself.
    put("RO.TXT", "line one\r\n", 0444);
    dos::set_io_checks(false);
    dos::DosFile f;
    dos::assign(f, at("RO.TXT"));

    dos::reset(f);
    EXPECT_EQ(dos::io_result(), 5) << "open for reading and writing";
    EXPECT_EQ(f.state, dos::FileState::Closed);
    dos::rewrite(f);
    EXPECT_EQ(dos::io_result(), 5) << "create";
    dos::text_rewrite(f);
    EXPECT_EQ(dos::io_result(), 5) << "text create";
    dos::erase(f);
    EXPECT_EQ(dos::io_result(), 5) << "erase";
    // The two refused creates must not have emptied the file before failing.
    EXPECT_EQ(get("RO.TXT"), "line one\r\n");

    // The record size of 1 makes the counts below plain bytes.
    dos::reset_read_only(f, 1);
    ASSERT_EQ(dos::io_result(), 0);
    char buf[4];
    EXPECT_EQ(dos::block_read(f, buf, 4), 4);
    // A refused write reports 0 records moved as well as the error, and the file stays open, so
    // the close that follows is a valid one.
    EXPECT_EQ(dos::block_write(f, buf, 4), 0);
    EXPECT_EQ(dos::io_result(), 5) << "writing a file opened read only";
    close(f);

    dos::text_reset(f);
    // Also covers the close just before, since an error there would still be recorded.
    ASSERT_EQ(dos::io_result(), 0);
    ShortString<79> line;
    read_line(f, line);
    EXPECT_EQ(line.view(), "line one");
    close(f);

    // Renaming is the one change allowed here, as it alters the directory entry and not the
    // contents.
    rename(f, at("RO.BAK"));
    EXPECT_EQ(dos::io_result(), 0) << "a read-only file can be renamed";
    EXPECT_FALSE(exists("RO.TXT"));
    EXPECT_EQ(get("RO.BAK"), "line one\r\n");
}

TEST_F(DosFiles, ADirectoryIsAccessDenied) {
    fs::create_directory(at("SUBDIR"));
    dos::set_io_checks(false);
    dos::DosFile f;
    dos::assign(f, at("SUBDIR"));
    // Each operation has to give 5, not 2: the name does exist, it just cannot be used as a file.
    std::function<void()> ops[] = {[&] { dos::reset(f); }, [&] { dos::reset_read_only(f); }, [&] { dos::text_reset(f); },
                                   [&] { dos::rewrite(f); }, [&] { dos::erase(f); }};
    for (auto& op : ops) {
        op();
        EXPECT_EQ(dos::io_result(), 5);
        EXPECT_EQ(f.state, dos::FileState::Closed);
    }
    // The directory is empty, so a plain fs::remove on its path would have deleted it. The refused
    // erase must leave it in place.
    EXPECT_TRUE(fs::is_directory(at("SUBDIR")));
}

// ---------------------------------------------------------------------------
// Rename and erase
// ---------------------------------------------------------------------------

TEST_F(DosFiles, RenameNeverReplacesAnExistingFileInAnyCase) {
    // The pairs cover the same spelling, both directions of a full case change, and mixed case on
    // both sides. On a host that tells case apart, the last three would not collide by themselves,
    // so the check has to compare names ignoring case.
    struct Case {
        const char* existing;
        const char* target;
    } cases[] = {{"A.BAK", "A.BAK"}, {"A.BAK", "a.bak"}, {"a.bak", "A.BAK"}, {"A.bak", "a.BAK"}};
    dos::set_io_checks(false);
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.existing) + " <- " + c.target);
        put("A.TXT", "text");
        put(c.existing, "backup");
        // Taken before the attempt, so the comparison catches a lost file, an added one and a
        // changed spelling alike.
        auto before = listing();
        dos::DosFile f;
        dos::assign(f, at("A.TXT"));
        rename(f, at(c.target));
        EXPECT_EQ(dos::io_result(), 5);
        EXPECT_EQ(listing(), before);
        EXPECT_EQ(get("A.TXT"), "text");
        EXPECT_EQ(get(c.existing), "backup");
        EXPECT_EQ(f.name, at("A.TXT")) << "the file keeps its name";
        // Without this the next round would start with two spellings of the backup on a
        // case-sensitive host, and the collision could come from the wrong one.
        fs::remove(at(c.existing));
    }
}

TEST_F(DosFiles, RenameMovesTheFileAndTheFileVariableTakesTheNewName) {
    put("menu.exe", "program");
    dos::DosFile f;
    dos::assign(f, at("MENU.EXE"));  // found ignoring case
    rename(f, at("MENU.BKP"));
    EXPECT_EQ(listing(), (std::vector<std::string>{"MENU.BKP"}));
    // The variable takes the target as it was passed, path included, while the file on disk was
    // found under another case.
    EXPECT_EQ(f.name, at("MENU.BKP"));
    dos::reset(f, 1);  // the variable now names the renamed file
    char buf[7];
    EXPECT_EQ(dos::block_read(f, buf, 7), 7);
    close(f);
    // Up to here a failure would have halted the test. The next rename is meant to fail, so its
    // code has to be readable.
    dos::set_io_checks(false);
    rename(f, at("nodir/MENU.BKP"));
    // The missing directory of the target gives 3, and the source file stays where it was.
    EXPECT_EQ(dos::io_result(), 3);
    EXPECT_TRUE(exists("MENU.BKP"));
}

TEST_F(DosFiles, EraseRemovesAClosedFileAndRefusesAnOpenOne) {
    put("GONE.TXT", "x");
    dos::DosFile f;
    dos::assign(f, at("gone.txt"));
    dos::reset(f);
    dos::set_io_checks(false);
    dos::erase(f);
    // An open file answers 5 and stays both on disk and open, so the close below succeeds.
    EXPECT_EQ(dos::io_result(), 5);
    EXPECT_TRUE(exists("GONE.TXT"));
    close(f);
    erase(f);
    // Covers the close and the second erase together. The lower-case name has found GONE.TXT.
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_FALSE(exists("GONE.TXT"));
}

// ---------------------------------------------------------------------------
// Record files
// ---------------------------------------------------------------------------

TEST_F(DosFiles, BlockCountsWithRecordSizes1And128) {
    std::string data;
    // Each byte is its offset modulo 256, so a byte read back tells where it came from: offset 128
    // holds 128 and offset 256 holds 0 again.
    for (int i = 0; i < 300; ++i) data += static_cast<char>(i);
    put("DATA.BIN", data);
    dos::DosFile f;
    dos::assign(f, at("DATA.BIN"));
    uint8_t buf[1024];

    dos::reset(f, 128);
    // 300 bytes hold two whole records of 128, and the remaining 44 bytes do not count.
    EXPECT_EQ(dos::file_size(f), 2);
    EXPECT_EQ(dos::block_read(f, buf, 3), 2) << "a partial record is not counted";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 300), data) << "its bytes still arrive";
    // Positions count in records, so record 1 starts at byte 128, whose value is 128.
    dos::seek(f, 1);
    EXPECT_EQ(dos::block_read(f, buf, 1), 1);
    EXPECT_EQ(buf[0], 128);
    close(f);

    reset(f, 1);
    EXPECT_EQ(dos::file_size(f), 300);
    seek(f, 298);
    // The read from 298 takes the last two bytes. The next one finds nothing and returns 0 without
    // an error.
    EXPECT_EQ(dos::block_read(f, buf, 2), 2);
    EXPECT_EQ(dos::block_read(f, buf, 2), 0);
    seek(f, 10);
    EXPECT_EQ(dos::block_write(f, "XYZ", 3), 3);
    close(f);
    // The write at 10 replaced offsets 10 to 12 only. Offsets 8, 9 and 13 still hold their own
    // numbers.
    EXPECT_EQ(get("DATA.BIN").substr(8, 6), std::string("\x08\x09XYZ\x0D", 6));
    EXPECT_EQ(dos::io_result(), 0);
}

TEST_F(DosFiles, SeekAtOrPastTheEndIsAllowedAndAReadThereMovesNothing) {
    put("S.BIN", "0123456789");
    dos::DosFile f;
    dos::assign(f, at("S.BIN"));
    dos::reset(f, 1);
    uint8_t buf[4];
    // 10 is exactly the end of the ten bytes, while 11 and 5000 lie past it.
    for (int32_t pos : {10, 11, 5000}) {
        dos::seek(f, pos);
        EXPECT_EQ(dos::block_read(f, buf, 2), 0) << pos;
    }
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_TRUE(dos::eof(f)) << "a record file is at its end past its last byte";
    dos::seek(f, 9);
    EXPECT_FALSE(dos::eof(f));
    seek(f, 20);
    EXPECT_EQ(dos::block_write(f, "AB", 2), 2);
    // Writing past the end extends the file: two bytes at 20 make 22, with a gap from 10 to 19.
    EXPECT_EQ(dos::file_size(f), 22);
    close(f);

}

// DOS positions are 32-bit: a negative one is far past the end, where
// nothing is read or written and no error arises.
TEST_F(DosFiles, ANegativePositionCountsAsFarPastTheEnd) {
    put("S.BIN", std::string(300, 'x'));
    for (int record_size : {1, 128}) {
        // The last value is what a program gets by adding 1 to the largest position. It wraps to
        // INT32_MIN and has to behave like the other negative ones.
        for (int32_t pos : {-1, -5, INT32_MIN, dos::dos_add(INT32_MAX, 1)}) {
            SCOPED_TRACE(std::to_string(record_size) + " at " + std::to_string(pos));
            dos::DosFile f;
            dos::assign(f, at("S.BIN"));
            dos::reset(f, record_size);
            // Room for two records of 128, the largest read asked for below.
            uint8_t buf[256];
            dos::seek(f, pos);
            EXPECT_EQ(dos::block_read(f, buf, 2), 0);
            EXPECT_TRUE(dos::eof(f));
            EXPECT_EQ(dos::block_write(f, "AB", 1), 0) << "a write there moves nothing";
            EXPECT_EQ(dos::block_read(f, buf, 1), 0);
            seek(f, 1);  // back to a real position
            EXPECT_EQ(dos::block_read(f, buf, 1), 1);
            close(f);
            EXPECT_EQ(dos::io_result(), 0);
            // The contents are unchanged for every size and position, so no write landed at the
            // start or extended the file.
            EXPECT_EQ(get("S.BIN"), std::string(300, 'x'));
        }
    }
}

// Signed overflow is undefined in C++, so position sums that may pass INT32_MAX go through
// dos_add, which wraps: INT32_MAX + 1 gives INT32_MIN.
TEST(DosPositions, AdditionWrapsAsThePcsRegistersDo) {
    struct Case {
        int32_t a, b, sum;
    } cases[] = {
        {INT32_MAX, 1, INT32_MIN}, {INT32_MIN, -1, INT32_MAX}, {-1, 1, 0}, {7440, 1, 7441}, {5, -7, -2},
    };
    for (auto& c : cases) EXPECT_EQ(dos::dos_add(c.a, c.b), c.sum) << c.a << " + " << c.b;
}

// A file past 2 GiB: the bytes from 2^31 on cannot be reached, its size
// counts those below, and nothing wraps around to its start.
TEST_F(DosFiles, BytesFrom2GiBOnCannotBeReached) {
    constexpr int64_t limit = int64_t{1} << 31;
    {
        std::ofstream out(at("BIG.BIN"), std::ios::binary);
        out << "head";
        // Skips to four bytes below the limit. "abcd" then fills the last reachable bytes and
        // "efgh" starts at 2^31, which makes the file 2^31 + 4 bytes long.
        out.seekp(limit - 4);
        out << "abcdefgh";  // straddles the limit
        // Shows a failed write, such as on a full disk, here and not as a puzzling result further
        // down. The stream closes at the end of the block, before the file is opened below.
        ASSERT_TRUE(out.flush());
    }
    dos::DosFile f;
    dos::assign(f, at("BIG.BIN"));
    uint8_t buf[256] = {};
    dos::reset(f, 1);
    // 2^31 bytes are reachable, but that count does not fit a signed 32-bit value, so the size
    // stops at 2^31 - 1.
    EXPECT_EQ(dos::file_size(f), INT32_MAX);
    dos::seek(f, INT32_MAX - 3);
    EXPECT_EQ(dos::block_read(f, buf, 8), 4) << "the read stops at the limit";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "abcd");
    EXPECT_TRUE(dos::eof(f));
    // The last reachable position. X replaces the 'd' there, and Y would fall on 2^31 and is
    // dropped.
    seek(f, INT32_MAX);
    EXPECT_EQ(dos::block_write(f, "XY", 2), 1) << "so does a write";
    seek(f, dos::dos_add(INT32_MAX, 1));
    EXPECT_EQ(dos::block_read(f, buf, 4), 0) << "no wrap to the start";
    close(f);

    reset(f, 128);
    // In records of 128 the size is 16777216, which fits, so nothing has to be capped.
    EXPECT_EQ(dos::file_size(f), limit / 128);
    seek(f, static_cast<int32_t>(limit / 128 - 1));
    // Record 16777215 ends exactly at the limit. The second record asked for would begin at 2^31
    // and is not delivered.
    EXPECT_EQ(dos::block_read(f, buf, 2), 1) << "the last whole record below the limit";
    // Bytes 124 to 127 of that record are the last four below the limit: "abc" from the setup and
    // the X written above.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf) + 124, 4), "abcX");
    seek(f, static_cast<int32_t>(limit / 128));
    EXPECT_EQ(dos::block_read(f, buf, 1), 0);
    EXPECT_EQ(dos::block_write(f, buf, 1), 0);
    close(f);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_EQ(fs::file_size(at("BIG.BIN")), static_cast<uintmax_t>(limit + 4)) << "no byte past the limit";
    std::ifstream in(at("BIG.BIN"), std::ios::binary);
    char tail[4] = {};
    // Reads past the limit with a plain stream, to show that the four bytes up there kept their
    // values.
    in.seekg(limit);
    EXPECT_TRUE(in.read(tail, 4));
    EXPECT_EQ(std::string(tail, 4), "efgh");
}

TEST_F(DosFiles, CreateEmptiesARecordFileOpenForReadingAndWriting) {
    put("C.BIN", "previous content");
    dos::DosFile f;
    dos::assign(f, at("C.BIN"));
    dos::rewrite(f, 1);
    EXPECT_EQ(dos::file_size(f), 0);
    dos::block_write(f, "abc", 3);
    // Going back and reading shows that a created file is open for both directions, without a
    // close and reset in between.
    dos::seek(f, 0);
    char buf[3];
    EXPECT_EQ(dos::block_read(f, buf, 3), 3);
    close(f);
    EXPECT_EQ(get("C.BIN"), "abc");
}

// A record-size-1 file serves small reads from a block read ahead: a write
// to the file, through the same file variable or another one open on the
// same file, must be seen by the next read, as with a read per call.
TEST_F(DosFiles, ReadsAfterAWriteToTheSameFileSeeTheNewBytes) {
    struct Case {
        const char* what;
        // True makes the reader write through itself. False opens a second variable on the same
        // file while the reader still holds its earlier block.
        bool same_variable;
        int writer_record_size;
    } cases[] = {
        {"the same file variable", true, 1},
        {"another file variable, record size 1", false, 1},
        {"another file variable, record size 128", false, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes(1000, '.');
        put("AHEAD.BIN", bytes);
        dos::DosFile reader, other;
        dos::assign(reader, at("AHEAD.BIN"));
        assign(other, at("AHEAD.BIN"));
        dos::reset(reader, 1);
        char got[4];
        dos::seek(reader, 1);  // two small reads inside the block read ahead
        ASSERT_EQ(dos::block_read(reader, got, 2), 2);
        seek(reader, 512);
        ASSERT_EQ(dos::block_read(reader, got, 2), 2);
        ASSERT_EQ(std::string(got, 2), "..");

        std::string record(128, 'N');
        // A reference, not a copy: with the same variable, writing moves the reader's own
        // position, which is why the reader seeks again before it reads.
        dos::DosFile& writer = c.same_variable ? reader : other;
        if (!c.same_variable) reset(other, c.writer_record_size);
        if (c.writer_record_size == 1) {
            dos::seek(writer, 512);
            ASSERT_EQ(dos::block_write(writer, "NEW!", 4), 4);
        } else {
            dos::seek(writer, 4);  // bytes 512..639
            ASSERT_EQ(dos::block_write(writer, record.data(), 1), 1);
        }
        seek(reader, 512);
        ASSERT_EQ(dos::block_read(reader, got, 4), 4);
        EXPECT_EQ(std::string(got, 4), c.writer_record_size == 1 ? "NEW!" : "NNNN");
        // Starts one byte before the written range, so the read spans old and new data. Both kinds
        // of write put an N at 512, so ".N" is right for either.
        seek(reader, 511);
        ASSERT_EQ(dos::block_read(reader, got, 2), 2);
        EXPECT_EQ(std::string(got, 2), ".N");
        // In the first case other was never opened, and closing it would record 103.
        if (!c.same_variable) close(other);
        close(reader);
        EXPECT_EQ(dos::io_result(), 0);
    }
}

// A created record file collects small writes and writes them out in large
// blocks: what reaches the file, and what any other operation sees between
// the writes, is exactly what unbuffered writes would give, and no space
// reserved for the held writes stays allocated past the end.
TEST_F(DosFiles, HeldWritesOfACreatedFileReadBackExactly) {
    // Grows alongside the file and is the model that every later check compares with.
    std::string expected;
    dos::DosFile f;
    dos::assign(f, at("COPY.BIN"));
    dos::rewrite(f, 1);
    uint8_t block[512];
    for (int i = 0; i < 200; ++i) {  // 100 KiB: past one held block
        // The pattern shifts by 7 from block to block and would repeat only after 256 blocks. All
        // 200 blocks therefore differ, and one that is lost, doubled or misplaced shows up.
        for (int k = 0; k < 512; ++k) block[k] = static_cast<uint8_t>(i * 7 + k);
        ASSERT_EQ(dos::block_write(f, block, 512), 512);
        expected.append(reinterpret_cast<char*>(block), 512);
        // Breaks into the run of writes after 151 blocks, 77312 bytes, with a size query, a seek
        // back and a read. Held bytes have to be visible to each of these.
        if (i == 150) {
            EXPECT_EQ(dos::file_size(f), 151 * 512);  // the held bytes count
            dos::seek(f, 1000);
            char probe[4];
            ASSERT_EQ(dos::block_read(f, probe, 4), 4);
            EXPECT_EQ(std::string(probe, 4), expected.substr(1000, 4));
            seek(f, 151 * 512);  // back to the end, writing goes on there
        }
    }
    // An empty write moves nothing and must not disturb the bytes already held or the position for
    // the tail.
    ASSERT_EQ(dos::block_write(f, block, 0), 0);
    dos::block_write(f, "tail", 4);
    expected += "tail";
    close(f);
    EXPECT_EQ(dos::io_result(), 0);
    EXPECT_EQ(get("COPY.BIN"), expected);
    // 200 blocks of 512 and the tail make 102404 bytes.
    ASSERT_EQ(fs::file_size(at("COPY.BIN")), expected.size());
    int64_t allocated = testfiles::allocated_bytes(at("COPY.BIN"));
    ASSERT_GE(allocated, 0);
    // The 8192 bytes of slack allow for rounding up to whole disk blocks. Space left reserved
    // beyond that fails the test.
    EXPECT_LE(allocated, static_cast<int64_t>(expected.size()) + 8192) << "reserved space left allocated";
}


// ---------------------------------------------------------------------------
// Date and time
// ---------------------------------------------------------------------------

TEST_F(DosFiles, PackedTimeIsLocalDosDateAndTime) {
    put("T.BIN", "x");
    struct tm tm = {};
    // tm_year counts from 1900 and tm_mon from 0, so this is 31 December 1999, 23:59:58.
    tm.tm_year = 1999 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 31;
    tm.tm_hour = 23;
    tm.tm_min = 59;
    tm.tm_sec = 58;
    // Leaves it to mktime to find out whether daylight saving time applies, so the test holds in
    // any time zone.
    tm.tm_isdst = -1;
    ASSERT_TRUE(testfiles::set_modified(at("T.BIN"), {std::mktime(&tm), 0}));
    dos::DosFile f;
    dos::assign(f, at("T.BIN"));
    dos::reset(f, 1);
    // Unsigned, so that the shift below cannot drag a sign bit into the date half.
    uint32_t packed = static_cast<uint32_t>(dos::get_ftime(f));
    close(f);
    // The upper half is the date: years since 1980 from bit 9, month from bit 5, day below. 1999
    // gives 19.
    EXPECT_EQ(packed >> 16, (19u << 9) | (12u << 5) | 31u);
    // The lower half is the time: hours from bit 11, minutes from bit 5, then seconds halved, so
    // 58 is stored as 29.
    EXPECT_EQ(packed & 0xFFFF, (23u << 11) | (59u << 5) | 29u);

    // A value of our own: the file gets that local time, to two seconds.
    uint32_t mine = ((2001u - 1980) << 9 | 2u << 5 | 3u) << 16 | (4u << 11 | 5u << 5 | 3u);
    reset(f, 1);
    // Stamped while the file is open, and the close that follows must not replace the time. The
    // seconds field of 3 comes back as 6.
    dos::set_ftime(f, static_cast<int32_t>(mine));
    close(f);
    std::time_t stamped = static_cast<std::time_t>(testfiles::modified(at("T.BIN")).seconds);
    ASSERT_GE(stamped, 0);
    // Copied at once, because localtime returns a pointer to storage that later calls reuse.
    struct tm got = *std::localtime(&stamped);
    EXPECT_EQ((std::vector<int>{got.tm_year + 1900, got.tm_mon + 1, got.tm_mday, got.tm_hour, got.tm_min, got.tm_sec}),
              (std::vector<int>{2001, 2, 3, 4, 5, 6}));
}

// The packed value holds only even seconds and no fraction, so by itself it could not bring back
// the source's time. Stamping a copy with the value just read from its source must still give the
// exact one.
TEST_F(DosFiles, ACopyStampedWithItsSourcesTimeKeepsTheExactTime) {
    put("SRC.EXE", std::string(2000, 's'));
    // Odd seconds (DOS's packed time has steps of 2) and odd nanoseconds, in
    // the host's steps.
    const testfiles::Stamp odd = {1'000'000'001, 123'456'789 / testfiles::kTimeStepNs * testfiles::kTimeStepNs};
    ASSERT_TRUE(testfiles::set_modified(at("SRC.EXE"), odd));

    dos::DosFile src, dst;
    dos::assign(src, at("SRC.EXE"));
    assign(dst, at("DST.EXE"));
    dos::reset(src, 1);
    // Read while the source is open and passed on unchanged. The exact time is expected for this
    // very value.
    int32_t stamp = dos::get_ftime(src);
    dos::rewrite(dst, 1);
    uint8_t buf[512];
    uint16_t n;
    while ((n = dos::block_read(src, buf, 512)) > 0) dos::block_write(dst, buf, n);
    dos::set_ftime(dst, stamp);
    dos::block_write(dst, "tail", 4);  // a write after the stamp must not move it
    close(src);
    close(dst);

    testfiles::Stamp got = testfiles::modified(at("DST.EXE"));
    // A time rebuilt from the packed value alone would be 1000000000, one second short.
    EXPECT_EQ(got.seconds, odd.seconds);
    EXPECT_EQ(got.nanoseconds, odd.nanoseconds);
    EXPECT_EQ(fs::file_size(at("DST.EXE")), 2004u);
}

// ---------------------------------------------------------------------------
// The program's own executable is never erased, renamed or emptied
// ---------------------------------------------------------------------------

TEST_F(ProgramsOwnFile, TheFileThatReplacedItWhereItStartedIsProtectedToo) {
    // Stands for a newer build of the program, with execute permission as a program file has.
    put("newer", "another run's update", 0755);
    // From here on the path the program started from holds a different file. The protection has to
    // follow that path, not just the file that was there at the start.
    ASSERT_TRUE(testfiles::replace_file(at("newer"), at("prog")));
    // Each of the five attempts is refused with 5, access denied.
    EXPECT_EQ(try_all("prog"), (std::vector<int>{5, 5, 5, 5, 5}));
    // The refusals alone are not enough: the contents must also have survived the attempts.
    EXPECT_EQ(get("prog"), "another run's update");
}

}  // namespace
