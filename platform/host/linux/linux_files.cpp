// The host's files where Linux has calls of its own: a second open of a held
// file through /proc, space reserved with fallocate, the kernel's no-replace
// rename.
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "host/host_files.h"
#include "host/posix/posix_fault.h"
#include "host/posix/posix_syscalls.h"
#include "host/posix/posix_system.h"
#include "linux_syscalls.h"

namespace host {

namespace {

int fd_of(Handle h) { return static_cast<int>(h); }

}  // namespace

const int kPathOnlyFlag = O_PATH;

Fault reopen_for_reading(Handle file, Handle& again) {
    std::string path = "/proc/self/fd/" + std::to_string(fd_of(file));
    int fd = sys.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        // Without /proc a copy of the handle shares its position; a held
        // (path-only) handle's copy could not read, so its fault stands.
        int err = errno;
        int flags = sys.fcntl(fd_of(file), F_GETFL, 0);
        if (flags < 0 || (flags & O_PATH)) return fault_from_errno(flags < 0 ? errno : err);
        fd = sys.fcntl(fd_of(file), F_DUPFD_CLOEXEC, 0);
    }
    if (fd < 0) return last_fault();
    again = fd;
    return Fault::None;
}

bool reserve_space(Handle file, int64_t from, int64_t to) {
    return linux_sys.fallocate(fd_of(file), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from), static_cast<off_t>(to - from)) == 0;
}

void release_space(Handle file, int64_t reserved_to) {
    struct stat st;
    // Truncating to the file's own length frees the blocks past its end on
    // most file systems; punching them out frees them on the others.
    if (sys.fstat(fd_of(file), &st) == 0 && st.st_size < reserved_to) {
        // Freeing the reserve is best effort: the data is whole either way.
        (void)sys.ftruncate(fd_of(file), st.st_size);
        (void)linux_sys.fallocate(fd_of(file), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, st.st_size,
                          static_cast<off_t>(reserved_to - st.st_size));
    }
}

Fault rename_no_replace(const std::string& from, const std::string& to) {
    // The kernel's no-replace rename, or where the file system lacks it a
    // hard link and unlink.
    if (linux_sys.renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Fault::None;
    int err = errno;
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return fault_from_errno(err);
    if (sys.link(from.c_str(), to.c_str()) == 0) {
        if (sys.unlink(from.c_str()) == 0) return Fault::None;
        err = errno;
        sys.unlink(to.c_str());
        return fault_from_errno(err);
    }
    return last_fault();
}

}  // namespace host
