// A single system call of the POSIX host made to fail in-process through
// its table, and the DOS error the file operation above it then reports.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "dos/dos_errors.h"
#include "dos/dosfile.h"
#include "dosfile_fixture.h"
#include "host/host_syscalls.h"

namespace {

// Adds to the file fixture the switched-off checks, which let a failure be fetched with io_result,
// and the return of the system call table to normal.
class SyscallFaults : public DosFiles {
protected:
    void SetUp() override {
        DosFiles::SetUp();
        dos::set_io_checks(false);
    }
    void TearDown() override {
        // Runs before the base class cleans up, so that a failure still armed when a test stops
        // early at an ASSERT cannot hit the clean-up's own calls.
        host::syscalls::restore();
        DosFiles::TearDown();
    }
};

struct FaultCase {
    const char* what;
    const char* call;  // the table's entry that fails
    int nth;           // at its n-th call, counted from the operation's start
    int error;         // with this errno value
    std::function<void(dos::DosFile&, const std::string& dir)> operation;
    int dos_error;     // what io_result reports then
};

// Used both as an operation of its own, where the open or its fcntl fails, and as the first step
// of the read and write cases, where the open must succeed for the later call to be reached.
void open_existing(dos::DosFile& f, const std::string& dir) {
    dos::assign(f, dir + "/DATA.DAT");
    dos::reset(f, 1);
}

TEST_F(SyscallFaults, OneFailingCallGivesTheDosErrorOfItsFault) {
    const FaultCase cases[] = {
        {"an open refused", "open", 1, EACCES, open_existing, dos::DOS_ACCESS_DENIED},
        {"no handle free for a create", "open", 1, EMFILE,
         [](dos::DosFile& f, const std::string& dir) {
             dos::assign(f, dir + "/NEW.DAT");
             dos::rewrite(f, 1);
         },
         dos::DOS_TOO_MANY_OPEN_FILES},
        {"the open's second call (making it blocking) fails", "fcntl", 1, EBADF, open_existing,
         dos::DOS_INVALID_HANDLE},
        {"a read fails", "pread64", 1, EIO,
         [](dos::DosFile& f, const std::string& dir) {
             open_existing(f, dir);
             char buffer[4];
             dos::block_read(f, buffer, 4);
         },
         dos::DOS_DISK_READ_ERROR},
        {"a write fails", "write", 1, EIO,
         [](dos::DosFile& f, const std::string& dir) {
             open_existing(f, dir);
             dos::block_write(f, "more", 4);
             // The close belongs to the operation: bytes still held back by the file's cache go
             // out here at the latest, so the failing write happens before the result is read.
             dos::close(f);
         },
         dos::DOS_DISK_WRITE_ERROR},
        {"a rename across devices", "renameat2", 1, EXDEV,
         [](dos::DosFile& f, const std::string& dir) {
             dos::assign(f, dir + "/DATA.DAT");
             dos::rename(f, dir + "/OTHER.DAT");
         },
         dos::DOS_NOT_SAME_DEVICE},
        {"a removal on a read-only disk", "unlink", 1, EROFS,
         [](dos::DosFile& f, const std::string& dir) {
             dos::assign(f, dir + "/DATA.DAT");
             dos::erase(f);
         },
         dos::DOS_ACCESS_DENIED},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Written afresh for each case and before the failure is armed, so the fixture's own calls
        // are neither counted nor made to fail.
        put("DATA.DAT", "data");
        dos::DosFile f;
        // A false return means that the table has no such entry, as the last test shows with a
        // made-up name; the case would then prove nothing.
        ASSERT_TRUE(host::syscalls::fail_call(c.call, c.nth, static_cast<uint32_t>(c.error)));
        c.operation(f, dir);
        int result = dos::io_result();
        // Asked before restore, which resets the table's records. Without this check a case could
        // pass on an error that came from somewhere else.
        bool made = host::syscalls::failure_made();
        host::syscalls::restore();
        EXPECT_TRUE(made) << "the operation never made the call " << c.call;
        EXPECT_EQ(result, c.dos_error);
        // After a failed read the file may still be open, while after a refused open it is closed
        // already. The io_result that follows drops whatever this close reports, so the next case
        // starts without a pending error.
        if (f.state != dos::FileState::Closed) dos::close(f);
        dos::io_result();
        // Only the one call failed: the file is as it was.
        EXPECT_EQ(get("DATA.DAT"), "data");
    }
}

TEST_F(SyscallFaults, CountingAloneChangesNothingAndRestoreEndsIt) {
    put("DATA.DAT", "data");
    // Counts without arming a failure, so the open, read and close below must behave as usual.
    host::syscalls::count_calls();
    dos::DosFile f;
    open_existing(f, dir);
    char buffer[4] = {};
    EXPECT_EQ(dos::block_read(f, buffer, 4), 4);
    dos::close(f);
    EXPECT_EQ(dos::io_result(), dos::DOS_OK);
    EXPECT_EQ(std::string(buffer, 4), "data");
    EXPECT_GE(host::syscalls::calls("open"), 1);
    EXPECT_GE(host::syscalls::calls("close"), 1);
    EXPECT_FALSE(host::syscalls::failure_made());
    host::syscalls::restore();
    // The count was at least 1 just before, so a 0 here shows that restore cleared it.
    EXPECT_EQ(host::syscalls::calls("open"), 0);
    EXPECT_FALSE(host::syscalls::fail_call("no_such_call", 1, EIO));
    host::syscalls::restore();
}

}  // namespace
