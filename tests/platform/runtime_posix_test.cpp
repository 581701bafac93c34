// The runtime on Linux: the program's own path, the executable named through
// links, and the DOS numbers that Linux errors become.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "dos/dos_errors.h"
#include "dos/program_file.h"
#include "dos_scratch.h"
#include "host/host_files.h"
#include "host/posix/posix_fault.h"
#include "rt/runtime.h"

using namespace pc;

namespace {

TEST(Runtime, ProgramPathIsTheRunningExecutable) {
    std::string path = dos::program_path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // The path and the kernel's own link to the running executable are compared by inode and
    // device together, because an inode number is unique only within one file system.
    struct stat mine, self;
    ASSERT_EQ(::stat(path.c_str(), &mine), 0);
    ASSERT_EQ(::stat("/proc/self/exe", &self), 0);
    EXPECT_EQ(mine.st_ino, self.st_ino);
    EXPECT_EQ(mine.st_dev, self.st_dev);
}

// An executable named through symbolic links is the file they lead to, in
// the directory that holds it: each link is read where it stands.
class NamedExecutable : public DosScratch {
protected:
    // The identified program outlives a single test, so it is set back before the scratch
    // directory with the test's file goes away.
    void TearDown() override {
        dos::identify_program();  // the test program itself again
        DosScratch::TearDown();
    }
};

TEST_F(NamedExecutable, LinksAreFollowedToTheFilesOwnEntry) {
    ASSERT_EQ(::mkdir(at("in").c_str(), 0755), 0);
    testfiles::write_file(at("in/real"), "the viewer");
    ASSERT_EQ(::symlink("in/real", at("link").c_str()), 0);
    // Two hops: chain leads to link, and link leads to in/real.
    ASSERT_EQ(::symlink("link", at("chain").c_str()), 0);
    // A relative target counts from the directory that holds the link. From in/, "../link" is the
    // link in the scratch directory, which leads on to in/real; read from the scratch directory
    // itself it would point outside it.
    ASSERT_EQ(::symlink("../link", at("in/back").c_str()), 0);
    ASSERT_EQ(::symlink(at("in/real").c_str(), at("absolute").c_str()), 0);
    struct stat real;
    ASSERT_EQ(::stat(at("in/real").c_str(), &real), 0);
    for (const char* name : {"in/real", "link", "chain", "in/back", "absolute"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(dos::identify_program(at(name)));
        const dos::ProgramFile* self = dos::program_file();
        ASSERT_NE(self, nullptr);
        EXPECT_EQ(self->base, "real");
        // Plain concatenation has to give the path, so dir must carry its trailing separator.
        EXPECT_EQ(self->dir + self->base, self->path);
        struct stat named;
        // lstat does not follow a final link. Had the path stopped at a link such as chain, the
        // inode would be the link's own and the comparison with real would fail.
        ASSERT_EQ(::lstat(self->path.c_str(), &named), 0) << self->path;
        EXPECT_TRUE(named.st_ino == real.st_ino && named.st_dev == real.st_dev) << self->path;
        host::FileInfo entry;
        // Looks the name up through the directory handle instead of the path. For "link" a handle
        // on the scratch directory would find no entry "real", since the file stands in in/.
        ASSERT_EQ(host::entry_info_in(self->directory, self->base, entry), host::Fault::None);
        EXPECT_EQ(entry.inode, static_cast<uint64_t>(real.st_ino)) << "the directory handle is the file's own";
    }
}

TEST(Runtime, LinuxErrorsMapThroughTheHostsFaultsToTheNearestDosNumber) {
    struct Case {
        int err;
        bool writing;
        int dos;
    } cases[] = {
        {ENOENT, false, dos::DOS_FILE_NOT_FOUND},      {ENOTDIR, false, dos::DOS_PATH_NOT_FOUND},
        {ENAMETOOLONG, false, dos::DOS_PATH_NOT_FOUND}, {EMFILE, false, dos::DOS_TOO_MANY_OPEN_FILES},
        {ENFILE, false, dos::DOS_TOO_MANY_OPEN_FILES},  {EACCES, false, dos::DOS_ACCESS_DENIED},
        {EPERM, false, dos::DOS_ACCESS_DENIED},         {EROFS, true, dos::DOS_ACCESS_DENIED},
        {ETXTBSY, true, dos::DOS_ACCESS_DENIED},        {EISDIR, false, dos::DOS_ACCESS_DENIED},
        {EEXIST, true, dos::DOS_ACCESS_DENIED},         {EBADF, false, dos::DOS_INVALID_HANDLE},
        {EXDEV, true, dos::DOS_NOT_SAME_DEVICE},        {ENOSPC, true, dos::DOS_DISK_WRITE_ERROR},
        {EDQUOT, true, dos::DOS_DISK_WRITE_ERROR},      {EFBIG, true, dos::DOS_DISK_WRITE_ERROR},
        {EIO, false, dos::DOS_DISK_READ_ERROR},         {EIO, true, dos::DOS_DISK_WRITE_ERROR},
        {ELOOP, false, dos::DOS_PATH_NOT_FOUND},        {ENOTEMPTY, true, dos::DOS_ACCESS_DENIED},
        {EBUSY, true, dos::DOS_ACCESS_DENIED},          {ENOMEM, false, dos::DOS_NOT_ENOUGH_MEMORY},
        {EINVAL, false, dos::DOS_INVALID_FUNCTION},     {ENXIO, false, dos::DOS_DRIVE_NOT_READY},
        {ENODEV, false, dos::DOS_DRIVE_NOT_READY},      {ENOMEDIUM, false, dos::DOS_DRIVE_NOT_READY},
        {ESPIPE, false, dos::DOS_SEEK_ERROR},           {EAGAIN, false, dos::DOS_DISK_READ_ERROR},
        {EOPNOTSUPP, true, dos::DOS_DISK_WRITE_ERROR},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.err));
        // The number comes in two steps, errno to host fault and fault to DOS error. The writing
        // flag counts in the second: EIO becomes a disk read error with false and a disk write
        // error with true.
        EXPECT_EQ(dos::dos_error(host::fault_from_errno(c.err), c.writing), c.dos);
        // Also makes sure that the numbers expected in the table have a message of their own.
        EXPECT_STRNE(dos::dos_error_text(c.dos), "unknown error");
    }
}

}  // namespace
