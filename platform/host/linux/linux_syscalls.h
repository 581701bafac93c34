// The Linux calls of the POSIX host, one entry each, beside the POSIX ones
// (host/posix/posix_syscalls.h) and through the same test interface.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace host {

struct LinuxSyscalls {
    int (*fallocate)(int fd, int mode, off_t at, off_t length);
    ssize_t (*flistxattr)(int fd, char* names, size_t size);
    ssize_t (*fgetxattr)(int fd, const char* name, void* value, size_t size);
    int (*fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
    int (*renameat2)(int from_dir, const char* from, int to_dir, const char* to, unsigned flags);
};

// The table every Linux call of the host goes through.
extern LinuxSyscalls linux_sys;

}  // namespace host
