// The self-update's scan and rewrite on fixture files standing in for the
// executable: what holds on every host.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "held_file.h"
#include "selfupdate_fixture.h"

using namespace viewertest;

namespace {

// Each test builds the bytes of a pretend executable, installs them, sets CONFIGOFFSET and the new
// document, runs the update and compares the whole file. An offset of 0 makes the update search
// for the record; otherwise it holds the record's position less one. update() gives -1 when the
// routine returned and the exit code when it stopped. expect_updated compares with `original`, so
// a test that changes the file after install must set that again. The last two tests make the
// fixture the program's own executable, which is replaced by a new copy.
TEST_F(SelfUpdate, ScanFromZeroPassesDecoysAndStoresTheFoundOffset) {
    std::string f = fixture(RECORDAT, RECORDAT + RECLEN + 5000);
    std::string tag = tag_bytes();
    // The decoys all lie below the record at 20000. An update that took one of them for the record
    // would change bytes that expect_updated requires to be unchanged.
    put(f, 7441, std::string("\x1E") + "L");                 // the first offset probed
    put(f, 9000, tag.substr(0, 2) + "umeda mismatch");     // pair only
    std::string almost = tag;
    almost[30] = 'X';                                       // last character differs
    put(f, 12000, almost);
    put(f, 7000, tag);                                      // before the scan start
    install(f);
    CONFIGOFFSET = 0;
    new_document();
    EXPECT_EQ(update(), -1);
    expect_updated(RECORDAT);
    EXPECT_EQ(headless::headless_row_text(25).substr(0, 79),
              CENTER(cp437(u8"»»══» Updating Configuration «══««"), 79).str());
}

TEST_F(SelfUpdate, StoredOffsetFindsTheRecordAtOnceAndKeepsItsValue) {
    std::string f = fixture(RECORDAT, RECORDAT + RECLEN);  // record ends the file
    // A full tagged stretch before the stored offset is never looked at.
    put(f, 9000, tag_bytes());
    install(f);
    // The stored value is one less than the record's position, here 19999 for 20000.
    CONFIGOFFSET = RECORDAT - 1;
    new_document();
    EXPECT_EQ(update(), -1);
    expect_updated(RECORDAT);
}

TEST_F(SelfUpdate, UpdateTwiceGivesTheSecondDocument) {
    install(fixture(RECORDAT, RECORDAT + RECLEN + 100));
    CONFIGOFFSET = 0;
    new_document();
    ASSERT_EQ(update(), -1);
    // The second update is measured against the file the first one left, not against the fixture.
    original = read_file(exe);
    CONFIGOFFSET = RECORDAT - 1;
    TXTEQU[3] = "second";
    ASSERT_EQ(update(), -1);
    expect_updated(RECORDAT);
}

TEST_F(SelfUpdate, NoRecordFoundEndsWithFileCorruptedAndCode7) {
    std::string tag = tag_bytes();
    struct Case {
        const char* what;
        std::string bytes;
        // A wrong offset other than 0 does not fall back to a search from the start: 20000 is just
        // one more than the fitting 19999, and the update gives up although the record is in the
        // file.
        int32_t configoffset;
    } cases[] = {
        {"stale offset at the record", fixture(RECORDAT, RECORDAT + RECLEN + 10), RECORDAT},
        {"stale offset past the record", fixture(RECORDAT, RECORDAT + RECLEN + 10), RECORDAT + 5},
        {"offset at the end of the file", fixture(RECORDAT, RECORDAT + RECLEN), RECORDAT + RECLEN},
        {"offset past the end", fixture(RECORDAT, RECORDAT + RECLEN), 1000000},
        {"file cut inside the record", fixture(RECORDAT, RECORDAT + RECLEN).substr(0, RECORDAT + 100), 0},
        {"tag nowhere", fixture(SIZE_MAX / 2, 30000), 0},
        {"damaged tag", [&] {
             std::string f = fixture(RECORDAT, RECORDAT + RECLEN + 10);
             // Index 3 lies inside the tag, so a record that is otherwise whole must be refused.
             f[RECORDAT + 3] = 'X';
             return f;
         }(), 0},
        {"file shorter than the scan start", std::string(5000, 'x'), 0},
        {"negative offset", fixture(RECORDAT, RECORDAT + RECLEN + 10), -5},
        {"the largest offset", fixture(RECORDAT, RECORDAT + RECLEN + 10), INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        install(c.bytes);
        CONFIGOFFSET = c.configoffset;
        new_document();
        EXPECT_EQ(update(), 7);
        // The failure must come before anything is written.
        EXPECT_EQ(read_file(exe), original);
        EXPECT_NE(screen().find("File corrupted: Re-load from distribution disk!"), std::string::npos);
    }
}

TEST_F(SelfUpdate, ReadOnlyExecutableIsAFatalError5AndStaysUnchanged) {
    install(fixture(RECORDAT, RECORDAT + RECLEN));
    ::chmod(exe.c_str(), 0555);
    CONFIGOFFSET = 0;
    new_document();
    EXPECT_EQ(update(), 5);
    ASSERT_EQ(headless::headless_reports().size(), 1u);
    // rfind with position 0 can match only at the start, so this tests the beginning of the report
    // and leaves the address open.
    EXPECT_EQ(headless::headless_reports()[0].rfind("Runtime error 005 at ", 0), 0u);
    EXPECT_EQ(read_file(exe), original);
}

// The fixture as the program's own executable.

TEST_F(SelfUpdateOfTheProgram, AnotherRunsReplacementIsCopiedWholeAndNeverWrittenInPlace) {
    namespace fs = std::filesystem;
    // A directory of its own lets the listing at the end demand exactly one name.
    fs::create_directory(dir / "bin");
    exe = (dir / "bin" / "FIXTURE.EXE").string();
    start_from(fixture(RECORDAT, RECORDAT + RECLEN + 3000));
    // Another run stores its text meanwhile: the running file moves aside
    // (out of the directory, and then away) and that run's new copy takes
    // its name, as a replacement does on every host.
    std::string theirs = original;
    // The change lies behind the 31 bytes of the tag, so the update still recognises the record.
    std::memcpy(theirs.data() + RECORDAT + 32, "\x09other run", 10);
    write_file(exe + ".theirs", theirs);
    std::error_code ec;
    fs::rename(exe, dir / "FIXTURE.OLD", ec);
    ASSERT_FALSE(ec) << ec.message();
    fs::rename(exe + ".theirs", exe, ec);
    ASSERT_FALSE(ec) << ec.message();
    fs::remove(dir / "FIXTURE.OLD");
    // The open handle stays with the other run's file after its name has passed to the new copy,
    // so its contents can still be read.
    testfiles::HeldFile held(exe);
    ASSERT_TRUE(held.is_open());
    uint64_t theirs_id = testfiles::file_identity(exe);
    ASSERT_NE(theirs_id, 0u);
    // The update must build on the other run's file, so that file is now the reference.
    original = theirs;

    EXPECT_EQ(update(), -1);
    EXPECT_EQ(held.contents(), theirs) << "the other run's file was written in place";
    held.close();
    EXPECT_NE(testfiles::file_identity(exe), theirs_id);
    expect_updated(RECORDAT);
    EXPECT_EQ(listing(dir / "bin"), (std::vector<std::string>{"FIXTURE.EXE"}));
}

TEST_F(SelfUpdateOfTheProgram, AFileGoneFromThePathIsStoredFromTheRunningFile) {
    // The program must be identified while the file is still at its path; the update later takes
    // the bytes from the running file.
    start_from(fixture(RECORDAT, RECORDAT + RECLEN + 3000));
    ASSERT_TRUE(std::filesystem::remove(exe));
    EXPECT_EQ(update(), -1);
    // This reads the file by its path, so it also proves that the name is back.
    expect_updated(RECORDAT);
}

}  // namespace
