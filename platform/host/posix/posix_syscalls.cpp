// The POSIX host's table of system calls, its real calls and its entries.
#include "posix_syscalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "host/syscall_table.h"
#include "posix_system.h"

namespace host {

namespace {

// Filled by position, so the order must match the members of PosixSyscalls: swapping two entries
// of one signature, such as stat and lstat, still compiles and calls the wrong function. open,
// openat and fcntl are variadic, and their addresses do not convert to fixed-argument pointers,
// hence the lambdas. The one for getrlimit casts the int to whatever type the system's headers
// give the resource constants.
constexpr PosixSyscalls kReal = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    [](int dir, const char* path, int flags, mode_t mode) { return ::openat(dir, path, flags, mode); },
    ::close,
    [](int fd, int command, int argument) { return ::fcntl(fd, command, argument); },
    ::dup2,
    ::read,
    ::pread,
    ::write,
    ::pwrite,
    ::lseek,
    ::fsync,
    ::fstat,
    ::stat,
    ::lstat,
    ::fstatat,
    ::faccessat,
    ::futimens,
    ::fchmod,
    ::fchown,
    ::ftruncate,
    [](int resource, struct rlimit* limit) { return ::getrlimit(static_cast<decltype(RLIMIT_FSIZE)>(resource), limit); },
    ::flock,
    ::unlink,
    ::unlinkat,
    ::link,
    ::linkat,
    ::renameat,
    ::readlink,
    ::readlinkat,
    ::realpath,
    ::getcwd,
    ::opendir,
    ::fdopendir,
    ::readdir,
    ::closedir,
};

}  // namespace

// A writable copy: a hook replaces single members here, while kReal stays untouched as the source
// for putting them back and for the real call a hook passes on to.
PosixSyscalls sys = kReal;

namespace syscall_table {

template <>
struct Traits<PosixSyscalls> {
    static PosixSyscalls& live() { return sys; }
    static const PosixSyscalls& real() { return kReal; }
    // The hook calls this after any real close, so the errno that close leaves cannot replace the
    // requested one.
    static void set_error(uint32_t error) { errno = static_cast<int>(error); }
    // -1, or a null pointer where the call returns one.
    template <auto Member, typename R>
    static R failure() {
        // R is the entry's own return type: opendir or getcwd fails with a null pointer, read
        // (ssize_t) or lseek (off_t) with -1.
        if constexpr (std::is_pointer_v<R>) return nullptr;
        else return static_cast<R>(-1);
    }
    // A descriptor is closed even when close reports an error.
    template <auto Member>
    static constexpr bool releases =
        same_entry<Member, &PosixSyscalls::close> || same_entry<Member, &PosixSyscalls::closedir>;
};

const std::vector<Entry>& entries() {
    using T = PosixSyscalls;
    static const std::vector<Entry> all = [] {
        // Order is free here, since each entry names its member. The string is a separate label
        // and may differ from the member: pread is listed as "pread64", futimens as "utimensat". A
        // member left out still works but cannot be hooked through this list.
        std::vector<Entry> list = {
            entry<&T::open>("open"),           entry<&T::openat>("openat"),
            entry<&T::close>("close"),         entry<&T::fcntl>("fcntl"),
            entry<&T::dup2>("dup2"),           entry<&T::read>("read"),
            entry<&T::pread>("pread64"),       entry<&T::write>("write"),
            entry<&T::pwrite>("pwrite64"),     entry<&T::lseek>("lseek"),
            entry<&T::fsync>("fsync"),         entry<&T::fstat>("fstat"),
            entry<&T::stat>("stat"),           entry<&T::lstat>("lstat"),
            entry<&T::fstatat>("newfstatat"),  entry<&T::faccessat>("faccessat"),
            entry<&T::futimens>("utimensat"),  entry<&T::fchmod>("fchmod"),
            entry<&T::fchown>("fchown"),       entry<&T::ftruncate>("ftruncate"),
            entry<&T::getrlimit>("getrlimit"), entry<&T::flock>("flock"),
            entry<&T::unlink>("unlink"),       entry<&T::unlinkat>("unlinkat"),
            entry<&T::link>("link"),           entry<&T::linkat>("linkat"),
            entry<&T::renameat>("renameat"),   entry<&T::readlink>("readlink"),
            entry<&T::readlinkat>("readlinkat"), entry<&T::realpath>("realpath"),
            entry<&T::getcwd>("getcwd"),       entry<&T::opendir>("opendir"),
            entry<&T::fdopendir>("fdopendir"), entry<&T::readdir>("readdir"),
            entry<&T::closedir>("closedir"),
        };
        // The system's own calls (host/linux/linux_syscalls.cpp).
        const std::vector<Entry>& own = system_entries();
        // Copying an Entry copies its slot pointer, so both lists share one count per call.
        list.insert(list.end(), own.begin(), own.end());
        return list;
    }();
    return all;
}

}  // namespace syscall_table

}  // namespace host
