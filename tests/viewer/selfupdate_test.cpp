// The self-update's scan and rewrite on fixture files standing in for the
// executable.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console.h"
#include "cp437.h"
#include "runtime.h"
#include "selfupdate.h"
#include "textio.h"
#include "viewer_fixture.h"

using namespace viewertest;

namespace {

constexpr size_t RECORDAT = 20000;

class SelfUpdate : public ViewerTest {
protected:
    std::string exe;        // the fixture's path
    std::string original;   // its bytes before the update

    void SetUp() override {
        ViewerTest::SetUp();
        exe = (dir / "FIXTURE.EXE").string();
    }

    // A file of filler bytes with a record at `at` (none when it does not
    // fit) whose lines hold
    // "old N" followed by a pattern behind the length, attribute sets that
    // differ from the program's and a file size of `size`.
    static std::string fixture(size_t at, size_t size) {
        std::string f(size, '\0');
        for (size_t i = 0; i < size; ++i) f[i] = static_cast<char>((i * 7 + 3) & 0x7F);
        if (at + RECLEN <= size) {
            TABREC r = shipped_record();
            for (int i = 0; i <= LASTLINE; ++i) {
                for (int k = 0; k < 79; ++k) r.TXTSTRREC[i].ch[k] = static_cast<uint8_t>('a' + (i + k) % 26);
                std::string text = "old " + std::to_string(i);
                r.TXTSTRREC[i].len = static_cast<uint8_t>(text.size());
                std::memcpy(r.TXTSTRREC[i].ch, text.data(), text.size());
            }
            for (int k = 1; k <= 7; ++k) {
                r.EGAATTR[k] = 0x100 + k;
                r.MONATTR[k] = 0x200 + k;
            }
            r.OFFCNFG = 12345;
            r.MAXENTREC = 46;
            std::memcpy(f.data() + at, &r, RECLEN);
        }
        return f;
    }
    static void put(std::string& f, size_t at, const std::string& bytes) { f.replace(at, bytes.size(), bytes); }
    static std::string tag_bytes() {
        TAGSTR t = KEYID;
        return std::string(reinterpret_cast<const char*>(&t), sizeof t);
    }

    void install(const std::string& bytes) {
        original = bytes;
        write_file(exe, bytes);
    }
    // Runs the update; the exit code when it stopped, -1 when it returned.
    int update() {
        try {
            UPDATECONFIGAT(exe);
            return -1;
        } catch (const pc::ProgramHalted& h) {
            return h.exit_code;
        }
    }
    static std::string screen() {
        std::string s;
        for (int r = 1; r <= 25; ++r) s += pc::headless_row_text(r);
        return s;
    }
    // A new document in memory: "new N" lines, MAXENT 23.
    static void new_document() {
        for (int i = 0; i <= LASTLINE; ++i) TXTEQU[i] = "new " + std::to_string(i);
        TXTEQU[5] = "";
        TXTEQU[7] = std::string(79, 'Z');
        MAXENT = 23;
    }
    // The record after the update must hold the new document and keep every
    // other byte of the file.
    void expect_updated(size_t at) {
        std::string now = read_file(exe);
        ASSERT_EQ(now.size(), original.size());
        EXPECT_EQ(now.substr(0, at), original.substr(0, at));
        EXPECT_EQ(now.substr(at + RECLEN), original.substr(at + RECLEN));
        TABREC before, after;
        std::memcpy(&before, original.data() + at, RECLEN);
        std::memcpy(&after, now.data() + at, RECLEN);
        EXPECT_EQ(std::memcmp(&after.KEYIDREC, &before.KEYIDREC, 31), 0);
        EXPECT_EQ(std::memcmp(&after.EGAATTR, &before.EGAATTR, 14), 0);
        EXPECT_EQ(std::memcmp(&after.MONATTR, &before.MONATTR, 14), 0);
        EXPECT_EQ(static_cast<int32_t>(after.OFFCNFG), static_cast<int32_t>(at - 1));
        EXPECT_EQ(static_cast<int>(after.MAXENTREC), 23);
        for (int i = 0; i <= LASTLINE; ++i) {
            const LINESTR& n = after.TXTSTRREC[i];
            ASSERT_EQ(n.str(), TXTEQU[i].str()) << "line " << i;
            // Behind the new length: the file's bytes, not the memory's.
            int len = n.len;
            ASSERT_EQ(std::memcmp(n.ch + len, before.TXTSTRREC[i].ch + len, 79 - len), 0) << "line " << i;
        }
    }
};

TEST_F(SelfUpdate, ScanFromZeroPassesDecoysAndStoresTheFoundOffset) {
    std::string f = fixture(RECORDAT, RECORDAT + RECLEN + 5000);
    std::string tag = tag_bytes();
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
    EXPECT_EQ(pc::headless_row_text(25).substr(0, 79),
              CENTER(cp437(u8"»»══» Updating Configuration «══««"), 79).str());
}

TEST_F(SelfUpdate, StoredOffsetFindsTheRecordAtOnceAndKeepsItsValue) {
    std::string f = fixture(RECORDAT, RECORDAT + RECLEN);  // record ends the file
    // A full tagged stretch before the stored offset is never looked at.
    put(f, 9000, tag_bytes());
    install(f);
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
    ASSERT_EQ(pc::headless_reports().size(), 1u);
    EXPECT_EQ(pc::headless_reports()[0].rfind("Runtime error 005 at ", 0), 0u);
    EXPECT_EQ(read_file(exe), original);
}

TEST_F(SelfUpdate, ShortWriteShowsTheWriteErrorAndEndsWithCode7) {
    install(fixture(RECORDAT, RECORDAT + RECLEN));
    CONFIGOFFSET = RECORDAT - 1;
    new_document();
    pc::headless_push_key(pc::PcKey{13, 0});
    rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = RECORDAT + 1000;  // the write stops short of the record's end
    ::setrlimit(RLIMIT_FSIZE, &small);
    int code = update();
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(pc::headless_keys_left(), 0);  // the message waited for a key
    EXPECT_EQ(pc::headless_row_text(25).substr(0, 79),
              PADRT(cp437(u8"»»══» Write Error: Re-load from distribution disk! «"), 79).str());
}

TEST_F(SelfUpdate, CtrlCAtTheWriteErrorRestoresTheScreenAndExits7) {
    install(fixture(RECORDAT, RECORDAT + RECLEN));
    CONFIGOFFSET = RECORDAT - 1;
    pc::goto_xy(2, 2);
    pc::write_text("user");
    PUSHSCREEN();
    CLSALL();
    pc::headless_push_key(pc::PcKey{3, 0});
    rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = RECORDAT + 1000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    int code = update();
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(code, 7) << "a failed update ends with 7, whatever key answers it";
    EXPECT_EQ(pc::headless_row_text(2).substr(0, 5), " user");
}

// ---------------------------------------------------------------------------
// The fixture as the program's own executable: the update writes a new copy
// beside the path it started from and renames it there
// ---------------------------------------------------------------------------

class SelfUpdateOfTheProgram : public SelfUpdate {
protected:
    void TearDown() override {
        pc::identify_program();  // the test program itself again
        SelfUpdate::TearDown();
    }
    // Installs the fixture as the executable the program started from.
    void start_from(const std::string& bytes) {
        install(bytes);
        ASSERT_TRUE(pc::identify_program(exe));
        CONFIGOFFSET = RECORDAT - 1;
        new_document();
    }
    static ino_t inode_of(const std::string& path) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    static std::string read_fd(int fd) {
        std::string out;
        char buf[65536];
        ssize_t n;
        for (off_t at = 0; (n = ::pread(fd, buf, sizeof buf, at)) > 0; at += n) out.append(buf, static_cast<size_t>(n));
        return out;
    }
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(SelfUpdateOfTheProgram, AnotherRunsReplacementIsCopiedWholeAndNeverWrittenInPlace) {
    start_from(fixture(RECORDAT, RECORDAT + RECLEN + 3000));
    // Another run stores its text meanwhile: its new copy takes the name.
    std::string theirs = original;
    std::memcpy(theirs.data() + RECORDAT + 32, "\x09other run", 10);
    write_file(exe + ".theirs", theirs);
    ASSERT_EQ(::rename((exe + ".theirs").c_str(), exe.c_str()), 0);
    int held = ::open(exe.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ino_t their_inode = inode_of(exe);
    original = theirs;

    EXPECT_EQ(update(), -1);
    EXPECT_EQ(read_fd(held), theirs) << "the other run's file was written in place";
    ::close(held);
    EXPECT_NE(inode_of(exe), their_inode);
    expect_updated(RECORDAT);
    EXPECT_EQ(listing(), (std::vector<std::string>{"FIXTURE.EXE"}));
}

TEST_F(SelfUpdateOfTheProgram, AFileGoneFromThePathIsStoredFromTheRunningFile) {
    start_from(fixture(RECORDAT, RECORDAT + RECLEN + 3000));
    ASSERT_EQ(::unlink(exe.c_str()), 0);
    EXPECT_EQ(update(), -1);
    expect_updated(RECORDAT);
}

TEST_F(SelfUpdateOfTheProgram, ALinkSwappedInForItsDirectoryIsNeverFollowed) {
    namespace fs = std::filesystem;
    fs::create_directory(dir / "started");
    fs::create_directory(dir / "other");
    exe = (dir / "started" / "FIXTURE.EXE").string();
    start_from(fixture(RECORDAT, RECORDAT + RECLEN + 3000));
    std::string decoy = fixture(RECORDAT, RECORDAT + RECLEN + 3000);
    write_file(dir / "other" / "FIXTURE.EXE", decoy);
    // Its directory moves away and a link to another one takes its name.
    fs::rename(dir / "started", dir / "moved");
    fs::create_directory_symlink("other", dir / "started");
    EXPECT_EQ(update(), -1);
    EXPECT_EQ(read_file(dir / "other" / "FIXTURE.EXE"), decoy);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "other"), fs::directory_iterator()), 1);
    exe = (dir / "moved" / "FIXTURE.EXE").string();
    expect_updated(RECORDAT);
}

TEST_F(SelfUpdateOfTheProgram, ModeOwnerExtendedAttributesAndHolesAreKept) {
    // Holes: one in the middle (extended by truncate, then data behind it)
    // and one at the end.
    std::string bytes = fixture(RECORDAT, RECORDAT + RECLEN + 3000);
    write_file(exe, bytes);
    off_t data_at = static_cast<off_t>(bytes.size()) + (4 << 20);
    ASSERT_EQ(::truncate(exe.c_str(), data_at), 0);
    int fd = ::open(exe.c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, "tail data", 9, data_at), 9);
    ::close(fd);
    ASSERT_EQ(::truncate(exe.c_str(), data_at + (4 << 20)), 0);
    ASSERT_EQ(::chown(exe.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(exe.c_str(), 04751), 0);
    ASSERT_EQ(::setxattr(exe.c_str(), "user.kept", "yes", 3, 0), 0);
    ASSERT_EQ(::setxattr(exe.c_str(), "user.empty", "", 0, 0), 0);
    struct stat before;
    ASSERT_EQ(::stat(exe.c_str(), &before), 0);
    original = read_file(exe);
    ASSERT_TRUE(pc::identify_program(exe));
    CONFIGOFFSET = RECORDAT - 1;
    new_document();

    EXPECT_EQ(update(), -1);
    expect_updated(RECORDAT);
    struct stat after;
    ASSERT_EQ(::stat(exe.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0751u);
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 65534u);
    EXPECT_LE(after.st_blocks, before.st_blocks + 16) << "holes were filled in";
    char value[8];
    EXPECT_EQ(::getxattr(exe.c_str(), "user.kept", value, sizeof value), 3);
    EXPECT_EQ(std::string(value, 3), "yes");
    EXPECT_EQ(::getxattr(exe.c_str(), "user.empty", value, sizeof value), 0);
}

TEST_F(SelfUpdateOfTheProgram, ACopyThatCannotBeCreatedIsReportedAsSuch) {
    // The directory it started in is gone by the time of the update: no
    // copy can be created there.
    namespace fs = std::filesystem;
    fs::create_directory(dir / "gone");
    exe = (dir / "gone" / "FIXTURE.EXE").string();
    start_from(fixture(RECORDAT, RECORDAT + RECLEN));
    fs::remove(exe);
    fs::remove(dir / "gone");
    EXPECT_NE(update(), -1);
    ASSERT_EQ(pc::headless_reports().size(), 1u);
    EXPECT_NE(pc::headless_reports()[0].find(" at create the new copy beside " + exe + "."), std::string::npos)
        << pc::headless_reports()[0];
}

}  // namespace
