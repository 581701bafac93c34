// The file work of the upgrade on real files: the copy, both record scans
// and the configuration transfer, on the headless PC; what holds on every
// host.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "rt/power_on.h"
#include "transfer_fixture.h"

using namespace menufix;
namespace fs = std::filesystem;

namespace {

// --- COPYEXE ---

TEST_F(Transfer, CopyexeCopiesBytesAndDateAndLeavesNoTemporaryFile) {
    // COPYEXE gets the old menu's backup as its third argument. It stays in place for the whole
    // loop, so every listing below includes it.
    write_file("MENU.BKP", Bytes{'o', 'l', 'd'});
    // The sizes run from an empty file to 70000 bytes, which is more than a 16-bit count can hold.
    // Each size also seeds its own filler, so a copy left from an earlier round would not match.
    for (size_t size : {size_t(0), size_t(1), size_t(512), size_t(1000), size_t(1025), size_t(70000)}) {
        Bytes src = filler(size, static_cast<uint32_t>(size));
        write_file("ZK.EXE", src);
        // Set after the write, because writing the file moves its time to the present.
        set_mtime("ZK.EXE", 610000000);
        COPYEXE("ZK.EXE", "MENU.EXE", "MENU.BKP");
        EXPECT_FALSE(COPYSHORT);
        EXPECT_TRUE(read_file("MENU.EXE") == src) << size;
        EXPECT_EQ(mtime("MENU.EXE"), 610000000) << size;
        EXPECT_EQ(listing(), (std::vector<std::string>{"MENU.BKP", "MENU.EXE", "ZK.EXE"})) << size << ": no temporary file";
        EXPECT_TRUE(read_file("ZK.EXE") == src) << "source unchanged";
        // COPYEXE aborts when the destination exists, so the next size needs the name free again.
        fs::remove("MENU.EXE");
    }
}

TEST_F(Transfer, CopyexeBuildsTheCopyInTheDestinationsDirectory) {
    struct Case {
        const char* dest;
        const char* stem;
    } cases[] = {
        {"SALES.EXE", "SALES"},
        {"sub/SALES.EXE", "sub/SALES"},
        {"a.b\\MENU.EXE", "a.b\\MENU"},
        {"NOEXT", "NOEXT"},
    };
    // Only a dot in the last part of the path ends the stem, and a backslash separates parts as a
    // slash does: a.b\MENU.EXE gives a.b\MENU, not a.
    for (const Case& c : cases) EXPECT_EQ(NAMESTEM(c.dest).str(), c.stem) << c.dest;

    fs::create_directory("sub");
    write_file("sub/SALES.BKP", Bytes{'o', 'l', 'd'});
    write_file("ZK.EXE", filler(3000));
    COPYEXE("ZK.EXE", "sub/SALES.EXE", "sub/SALES.BKP");
    // filler() is deterministic for a given size and seed, so a second call yields the very bytes
    // written to ZK.EXE.
    EXPECT_TRUE(read_file("sub/SALES.EXE") == filler(3000));
    EXPECT_EQ(listing("sub"), (std::vector<std::string>{"SALES.BKP", "SALES.EXE"}));
}

// Files and hard links at the names the copy could take; symbolic links are
// the Linux part's.
TEST_F(Transfer, CopyexeNeverWritesThroughAnExistingName) {
    // Writing through the hard link would alter ZK.EXE itself, which the helper compares after
    // each copy. The helper checks the entry's own bytes only when the kind's text is exactly "a
    // user's own file", so that wording must match in both places.
    expect_copy_passes_over({
        {"a user's own file", [](const std::string& p) { write_file(p, kUsersBytes); }},
        {"a hard link to ZK.EXE", [](const std::string& p) { fs::create_hard_link("ZK.EXE", p); }},
    });
}

TEST_F(Transfer, CopyexeFailuresAbortWithTheirMessagesAndLeaveNoCopy) {
    write_file("ZK.EXE", filler(2000));
    write_file("MENU.BKP", Bytes{'o', 'l', 'd'});
    EXPECT_EQ(abort_message([] { COPYEXE("MISSING.EXE", "MENU.EXE", "MENU.BKP"); }), "Fatal Error: Can not open: MISSING.EXE");
    EXPECT_EQ(listing(), (std::vector<std::string>{"MENU.BKP", "ZK.EXE"}));

    // The copy that cannot be created is named, not the destination.
    rt::power_on_headless();
    // ZK.EXE and MENU.BKP both exist, which leaves the absent directory as the cause. The name in
    // the message is the destination's stem with .$00 added.
    EXPECT_EQ(abort_message([] { COPYEXE("ZK.EXE", "NODIR/MENU.EXE", "MENU.BKP"); }), "Fatal Error: Can not open: NODIR/MENU.$00");

    // An existing destination is never replaced: the copy is dropped.
    rt::power_on_headless();
    write_file("MENU.EXE", Bytes{'n', 'o', 'w'});
    EXPECT_EQ(abort_message([] { COPYEXE("ZK.EXE", "MENU.EXE", "MENU.BKP"); }), "Fatal Error: Can not open: MENU.EXE");
    EXPECT_TRUE(read_file("MENU.EXE") == (Bytes{'n', 'o', 'w'}));
    EXPECT_EQ(listing(), (std::vector<std::string>{"MENU.BKP", "MENU.EXE", "ZK.EXE"}));

    // A read-only source cannot be opened for reading and writing.
    rt::power_on_headless();
    ::chmod("ZK.EXE", 0444);
    // MENU.EXE still exists from the step before and would cause an abort of its own, so this step
    // copies to a name not yet used.
    EXPECT_EQ(abort_message([] { COPYEXE("ZK.EXE", "OTHER.EXE", "MENU.BKP"); }), "Fatal Error: Can not open: ZK.EXE");
    EXPECT_FALSE(exists("OTHER.EXE"));
}

// --- The scans ---

struct ScanCase {
    const char* what;
    // A lower bound only: file_with() enlarges a file that is too small for its record. With S =
    // 28520 and 13201-byte records, a record at 28521 ends at 41722, so the 40000 bytes grow and
    // the record ends exactly with the file.
    size_t size;         // filler bytes
    // Positions are zero-based byte offsets in the file.
    long record_at;      // -1: no record
    long second_at;      // -1: no second record
    long decoy_at;       // -1: none; else a pair 30, 'Q' there
    long found_at;       // -1: the scan stops with its message
    size_t cut_to = 0;   // the file cut to this size at the end (0: not cut)
};

// Scan cases in terms of the scan start S; both releases run them.
std::vector<ScanCase> scan_cases(long s, size_t rec) {
    // The first offset a scan looks at is S + 1, so a record at S itself is missed. A record must
    // also fit whole: with S = 20860 and 13390-byte records, a file of 34250 bytes is one byte
    // short of holding a record at 20861. The pair placed at 60000 - rec + 5 would begin a record
    // ending at 60005, five bytes past the end.
    return {
        {"record at the first probe", 40000, s + 1, -1, -1, s + 1},
        {"record at the scan start itself", 40000, s, -1, -1, -1},
        {"file ends at the first probe", size_t(s + 1), -1, -1, -1, -1},
        {"file too short to hold a record there", size_t(s) + rec, -1, -1, -1, -1},
        {"decoy ahead of the record", 60000, s + 3000, -1, s + 100, s + 3000},
        {"decoy at the first probe", 60000, s + 3000, -1, s + 1, s + 3000},
        {"decoy within the last record's length", 60000, -1, -1, 60000 - long(rec) + 5, -1},
        {"two records: the first wins", 60000, s + 2000, s + 2000 + long(rec) + 50, -1, s + 2000},
        {"record cut short by the end", size_t(s) + 20000, s + 5, -1, -1, -1, size_t(s) + 5 + rec - 100},
    };
}

TEST_F(Transfer, ObtainconfigScans) {
    for (const ScanCase& c : scan_cases(20860, SIZE50)) {
        rt::power_on_headless();
        // The tag differs from the usual one behind the version, and the 5.0 scan must still
        // accept it. put_str() cuts the 32 characters to 30, which keeps the length byte at the 30
        // the scan looks for.
        Bytes rec = record50("Quilmarn \xAE V5.00 other text!!!");
        Bytes file = filler(c.size);
        if (c.decoy_at >= 0) {
            file[size_t(c.decoy_at)] = 30;
            file[size_t(c.decoy_at) + 1] = 'Q';
        }
        if (c.record_at >= 0) file = file_with(c.size, rec, size_t(c.record_at));
        if (c.second_at >= 0) {
            Bytes other = record50();
            // Changes the first character of menu 0's title, just behind its length byte, so the
            // comparison with rec shows which of the two records was loaded.
            other[title50(0) + 1] = 'X';
            std::copy(other.begin(), other.end(), file.begin() + c.second_at);
        }
        if (c.cut_to) file.resize(c.cut_to);
        write_file("OLD.BKP", file);
        std::string msg = abort_message([] { OBTAINCONFIG("OLD.BKP"); });
        if (c.found_at >= 0) {
            EXPECT_EQ(msg, "") << c.what;
            EXPECT_EQ(SCANPOS, c.found_at) << c.what;
            // Comparing the vectors compares their lengths too, so OLDCONFIG must be exactly the
            // 13390 bytes of a 5.0 record.
            Bytes got(sizeof OLDCONFIG);
            std::memcpy(got.data(), &OLDCONFIG, sizeof OLDCONFIG);
            EXPECT_TRUE(got == rec) << c.what;
            EXPECT_EQ(MENUFILE.state, dos::FileState::Closed) << c.what;
        } else {
            EXPECT_EQ(msg, "Obtain: File Corrupted, Re-load from distribution disk!") << c.what;
        }
        EXPECT_TRUE(read_file("OLD.BKP") == file) << c.what << ": the old menu is only read";
        // Called by hand to give each case an empty scratch directory and to close MENUFILE if an
        // abort left it open. The framework's own TearDown then matches the last SetUp.
        TearDown();
        SetUp();
    }
}

TEST_F(Transfer, ModifyconfigScansAndLeavesAFileWithoutARecordUnchanged) {
    // The record needs bytes up to 34390, so the file grows past 30000 and ends with the record.
    write_file("OLD.BKP", file_with(30000, record50(), 21000));
    OBTAINCONFIG("OLD.BKP");
    for (const ScanCase& c : scan_cases(28520, SIZE52)) {
        rt::power_on_headless();
        Bytes rec = record52();
        Bytes file = filler(c.size, 3);
        if (c.decoy_at >= 0) {
            file[size_t(c.decoy_at)] = 30;
            file[size_t(c.decoy_at) + 1] = 'Q';
        }
        if (c.record_at >= 0) file = file_with(c.size, rec, size_t(c.record_at), 3);
        if (c.second_at >= 0) {
            Bytes other = record52();
            std::copy(other.begin(), other.end(), file.begin() + c.second_at);
        }
        if (c.cut_to) file.resize(c.cut_to);
        write_file("NEW.EXE", file);
        std::string msg = abort_message([] { MODIFYCONFIG("NEW.EXE"); });
        Bytes after = read_file("NEW.EXE");
        if (c.found_at >= 0) {
            EXPECT_EQ(msg, "") << c.what;
            EXPECT_EQ(SCANPOS, c.found_at) << c.what;
            // The last four bytes of the 13201-byte record hold its own offset less one: a record
            // at 28521 stores 28520.
            EXPECT_EQ(get32(after, size_t(c.found_at) + 13197), c.found_at - 1) << c.what;
            ASSERT_EQ(after.size(), file.size()) << c.what;
            size_t at = size_t(c.found_at);
            EXPECT_TRUE(bytes_at(after, 0, at) == bytes_at(file, 0, at)) << c.what;
            EXPECT_TRUE(bytes_at(after, at + SIZE52, file.size() - at - SIZE52) ==
                        bytes_at(file, at + SIZE52, file.size() - at - SIZE52))
                << c.what << ": nothing outside the record changes";
        } else {
            EXPECT_EQ(msg, "Modify: File corrupted, Re-load from distribution disk!") << c.what;
            EXPECT_TRUE(after == file) << c.what << ": unchanged";
        }
        // The new scratch directory has no OLD.BKP, so the old menu is written and read again
        // before the next case.
        TearDown();
        SetUp();
        write_file("OLD.BKP", file_with(30000, record50(), 21000));
        OBTAINCONFIG("OLD.BKP");
    }
}

TEST_F(Transfer, ModifyconfigRejectsA52TagThatDiffersInOneCharacter) {
    write_file("OLD.BKP", file_with(30000, record50(), 21000));
    OBTAINCONFIG("OLD.BKP");
    // Only the day differs, 08 for 07. The length byte and the Q still match, and the record lies
    // whole behind the scan start, from 30000 to 43201, so the tag's text alone must cause the
    // rejection.
    Bytes file = file_with(50000, record52("Quilmarn \xAE V5.20 \xAF 08 May 1989"), 30000);
    write_file("NEW.EXE", file);
    EXPECT_EQ(abort_message([] { MODIFYCONFIG("NEW.EXE"); }), "Modify: File corrupted, Re-load from distribution disk!");
    EXPECT_TRUE(read_file("NEW.EXE") == file);
}

// --- The transfer ---

TEST_F(Transfer, ModifyconfigMapsEveryFieldAndKeepsTheBytesBehindTheTexts) {
    Bytes old = record50();
    // Edge texts: an empty title and label, a command of two spaces, three
    // letters and two spaces, a 3-letter label and title, a 2-letter label.
    put_str(old, title50(0), 76, "");
    put_str(old, title50(1), 76, "ABC");
    put_str(old, label50(0, 1), 30, "");
    put_str(old, label50(0, 2), 30, "ABC");
    put_str(old, label50(0, 3), 30, "AB");
    // Fills the label's whole capacity, so centring has no space to add.
    put_str(old, label50(0, 4), 30, std::string(30, 'L'));
    put_str(old, cmd50(0, 1), 76, "  abc  ");
    put_str(old, cmd50(0, 2), 76, "");
    put_str(old, cmd50(0, 3), 76, "   ");
    // Also at full capacity, but trimming the leading space leaves 75 letters. The one spare space
    // then goes to the right, which shifts the text one place to the left.
    put_str(old, title50(2), 76, " " + std::string(75, 'T'));
    write_file("OLD.BKP", file_with(26000, old, 22222));
    // The record ends at 44312, so filler lies on both sides of it.
    Bytes zk = file_with(48000, record52(), 31111, 9);
    write_file("NEW.EXE", zk);
    set_mtime("NEW.EXE", 610521600);

    // The order matters: OBTAINCONFIG loads the old record into OLDCONFIG, from which MODIFYCONFIG
    // fills the new one. Both work through MENUFILE.
    OBTAINCONFIG("OLD.BKP");
    MODIFYCONFIG("NEW.EXE");
    EXPECT_EQ(mtime("NEW.EXE"), 610521600) << "the new menu keeps the date the copy gave it";

    Bytes after = read_file("NEW.EXE");
    ASSERT_EQ(after.size(), zk.size());
    // record52() builds the same bytes each time, so this call stands for the record as it was
    // before the upgrade, including the 0xB2 bytes behind the strings.
    expect_upgraded(old, record52(), bytes_at(after, 31111, SIZE52), 31111, "Tarnwick Software Guild");
    // The edge texts spelled out.
    EXPECT_EQ(get_str(after, 31111 + title52(0)), std::string(76, ' '));
    // 76 - 3 leaves 73 spaces; halving rounds down to 36 on the left, and the other 37 go to the
    // right.
    EXPECT_EQ(get_str(after, 31111 + title52(1)), std::string(36, ' ') + "ABC" + std::string(37, ' '));
    EXPECT_EQ(get_str(after, 31111 + label52(0, 1)), std::string(30, ' '));
    EXPECT_EQ(get_str(after, 31111 + label52(0, 2)), std::string(13, ' ') + "ABC" + std::string(14, ' '));
    EXPECT_EQ(get_str(after, 31111 + label52(0, 3)), std::string(14, ' ') + "AB" + std::string(14, ' '));
    EXPECT_EQ(get_str(after, 31111 + label52(0, 4)), std::string(30, 'L'));
    // Commands are trimmed but not centred, so one made of spaces alone ends up with length 0,
    // while an empty title or label becomes a full row of spaces.
    EXPECT_EQ(get_str(after, 31111 + cmd52(0, 1)), "abc");
    EXPECT_EQ(get_str(after, 31111 + cmd52(0, 2)), "");
    EXPECT_EQ(get_str(after, 31111 + cmd52(0, 3)), "");
    EXPECT_EQ(get_str(after, 31111 + title52(2)), std::string(75, 'T') + " ");
    EXPECT_EQ(MENUFILE.state, dos::FileState::Closed);
}

}  // namespace
