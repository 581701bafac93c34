// The POSIX host's system calls, one entry each: every call the host makes
// goes through `sys`, which holds the real calls unless a test put a hook
// in an entry (host_syscalls.h). Calls that take variable arguments (open,
// openat, fcntl) have an entry with the one argument the host passes. The
// calls that are the system's own have a table of their own beside it
// (host/linux/linux_syscalls.h).
#pragma once

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace host {

struct PosixSyscalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*openat)(int dir, const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    int (*fcntl)(int fd, int command, int argument);
    int (*dup2)(int fd, int to);
    ssize_t (*read)(int fd, void* buffer, size_t n);
    ssize_t (*pread)(int fd, void* buffer, size_t n, off_t at);
    ssize_t (*write)(int fd, const void* buffer, size_t n);
    ssize_t (*pwrite)(int fd, const void* buffer, size_t n, off_t at);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*fsync)(int fd);
    int (*fstat)(int fd, struct stat* st);
    int (*stat)(const char* path, struct stat* st);
    int (*lstat)(const char* path, struct stat* st);
    int (*fstatat)(int dir, const char* path, struct stat* st, int flags);
    int (*faccessat)(int dir, const char* path, int mode, int flags);
    int (*futimens)(int fd, const struct timespec times[2]);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*ftruncate)(int fd, off_t size);
    int (*getrlimit)(int resource, struct rlimit* limit);
    int (*flock)(int fd, int operation);
    int (*unlink)(const char* path);
    int (*unlinkat)(int dir, const char* path, int flags);
    int (*link)(const char* from, const char* to);
    int (*linkat)(int from_dir, const char* from, int to_dir, const char* to, int flags);
    int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
    ssize_t (*readlink)(const char* path, char* buffer, size_t size);
    ssize_t (*readlinkat)(int dir, const char* path, char* buffer, size_t size);
    char* (*realpath)(const char* path, char* resolved);
    char* (*getcwd)(char* buffer, size_t size);
    DIR* (*opendir)(const char* path);
    DIR* (*fdopendir)(int fd);
    struct dirent* (*readdir)(DIR* dir);
    int (*closedir)(DIR* dir);
};

// The table every call of the host goes through.
extern PosixSyscalls sys;

}  // namespace host
