// Replacement copies where Linux has its own calls: the unnamed copy
// (O_TMPFILE) and its name given through /proc, the extended attributes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "host/posix/posix_syscalls.h"
#include "host/posix/posix_system.h"
#include "linux_syscalls.h"

namespace host {

int create_unnamed_copy(int dir_fd) {
    int fd = sys.openat(dir_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) (void)sys.flock(fd, LOCK_EX | LOCK_NB);  // unnamed: no one else can hold it
    return fd;
}

int link_unnamed_copy(int copy_fd, int dir_fd, const char* name) {
    std::string fd_path = "/proc/self/fd/" + std::to_string(copy_fd);
    int rc = sys.linkat(AT_FDCWD, fd_path.c_str(), dir_fd, name, AT_SYMLINK_FOLLOW);
    if (rc != 0 && errno == ENOENT)  // no /proc: the privileged form
        rc = sys.linkat(copy_fd, "", dir_fd, name, AT_EMPTY_PATH);
    return rc;
}

// Security labels that this user may not set are left to the kernel, which
// labels a new file itself.
int copy_xattrs(int from, int to) {
    ssize_t n = linux_sys.flistxattr(from, nullptr, 0);
    if (n < 0) return errno == ENOTSUP ? 0 : errno;
    std::vector<char> names(static_cast<size_t>(n) + 1);
    n = linux_sys.flistxattr(from, names.data(), names.size());
    if (n < 0) return errno == ERANGE ? EAGAIN : errno;
    std::vector<char> value;
    for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
        const char* name = names.data() + at;
        ssize_t len = linux_sys.fgetxattr(from, name, nullptr, 0);
        if (len < 0) {
            if (errno == ENODATA) continue;  // removed meanwhile
            return errno;
        }
        value.resize(static_cast<size_t>(len) + 1);
        len = linux_sys.fgetxattr(from, name, value.data(), value.size());
        if (len < 0) return errno == ERANGE ? EAGAIN : errno;
        if (linux_sys.fsetxattr(to, name, value.data(), static_cast<size_t>(len), 0) != 0) {
            bool label = std::strncmp(name, "security.", 9) == 0;
            if (label && (errno == EPERM || errno == EACCES || errno == ENOTSUP)) continue;
            return errno;
        }
    }
    return 0;
}

}  // namespace host
