// The self-update on Linux: a write that stops short (made with a file size
// limit, which Windows lacks), a directory swapped for a symbolic link, the
// mode, owner, extended attributes and holes of the executable kept by its
// new copy, and its directory removed under it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "dos/program_file.h"
#include "selfupdate_fixture.h"

using namespace viewertest;

namespace {

TEST_F(SelfUpdate, ShortWriteShowsTheWriteErrorAndEndsWithCode7) {
    install(fixture(RECORDAT, RECORDAT + RECLEN));
    CONFIGOFFSET = RECORDAT - 1;
    new_document();
    headless::headless_push_key(pc::PcKey{13, 0});
    rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = RECORDAT + 1000;  // the write stops short of the record's end
    ::setrlimit(RLIMIT_FSIZE, &small);
    int code = update();
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(headless::headless_keys_left(), 0);  // the message waited for a key
    EXPECT_EQ(headless::headless_row_text(25).substr(0, 79),
              PADRT(cp437(u8"»»══» Write Error: Re-load from distribution disk! «"), 79).str());
}

TEST_F(SelfUpdate, CtrlCAtTheWriteErrorRestoresTheScreenAndExits7) {
    install(fixture(RECORDAT, RECORDAT + RECLEN));
    CONFIGOFFSET = RECORDAT - 1;
    pc::goto_xy(2, 2);
    pc::write_text("user");
    PUSHSCREEN();
    CLSALL();
    headless::headless_push_key(pc::PcKey{3, 0});
    rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = RECORDAT + 1000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    int code = update();
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(code, 7) << "a failed update ends with 7, whatever key answers it";
    EXPECT_EQ(headless::headless_row_text(2).substr(0, 5), " user");
}

// The fixture as the program's own executable.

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
    ASSERT_TRUE(dos::identify_program(exe));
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

// Wine keeps the name of a file removed while held open until its last
// handle closes, so the directory cannot be removed under a held program.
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
    ASSERT_EQ(headless::headless_reports().size(), 1u);
    EXPECT_NE(headless::headless_reports()[0].find(" at create the new copy beside " + exe + "."), std::string::npos)
        << headless::headless_reports()[0];
}

}  // namespace
