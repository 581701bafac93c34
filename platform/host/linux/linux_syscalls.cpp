// The Linux calls' table, its real calls and its entries.
#include "linux_syscalls.h"

#include <fcntl.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <type_traits>

#include "host/posix/posix_system.h"
#include "host/syscall_table.h"

namespace host {

namespace {

// The initializer is positional: the functions must stand in the order of the fields of
// LinuxSyscalls.
constexpr LinuxSyscalls kReal = {
    ::fallocate, ::flistxattr, ::fgetxattr, ::fsetxattr, ::renameat2,
};

}  // namespace

// Starts as a copy of the constant table, so calls reach the system until a test puts hooks in.
LinuxSyscalls linux_sys = kReal;

namespace syscall_table {

template <>
struct Traits<LinuxSyscalls> {
    static LinuxSyscalls& live() { return linux_sys; }
    static const LinuxSyscalls& real() { return kReal; }
    static void set_error(uint32_t error) { errno = static_cast<int>(error); }
    template <auto Member, typename R>
    static R failure() {
        // These five calls report failure as -1 with the reason in errno, which set_error
        // supplies.
        return static_cast<R>(-1);
    }
    template <auto Member>
    static constexpr bool releases = false;
};

}  // namespace syscall_table

const std::vector<syscall_table::Entry>& system_entries() {
    using syscall_table::entry;
    using T = LinuxSyscalls;
    // Built on the first call and kept for the run, so the returned reference stays valid.
    static const std::vector<syscall_table::Entry> all = {
        entry<&T::fallocate>("fallocate"), entry<&T::flistxattr>("flistxattr"), entry<&T::fgetxattr>("fgetxattr"),
        entry<&T::fsetxattr>("fsetxattr"), entry<&T::renameat2>("renameat2"),
    };
    return all;
}

}  // namespace host
