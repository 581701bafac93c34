// The Win32 host's table of system calls, its real calls and its entries.
#include "win32_syscalls.h"

#include <type_traits>

#include "host/syscall_table.h"

namespace host {

namespace {

constexpr Win32Syscalls kReal = {
    ::CreateFileW,
    ::ReOpenFile,
    ::DuplicateHandle,
    ::CloseHandle,
    ::ReadFile,
    ::WriteFile,
    ::WriteConsoleW,
    ::GetConsoleMode,
    ::GetFileType,
    ::SetFilePointerEx,
    ::FlushFileBuffers,
    ::GetFileInformationByHandle,
    ::GetFileInformationByHandleEx,
    ::SetFileInformationByHandle,
    ::SetFileTime,
    ::GetFileAttributesW,
    ::SetFileAttributesW,
    ::DeleteFileW,
    ::MoveFileExW,
    ::GetFinalPathNameByHandleW,
    ::GetFullPathNameW,
    ::FindFirstFileExW,
    ::FindNextFileW,
    ::FindClose,
    ::GetModuleFileNameW,
};

}  // namespace

Win32Syscalls sys = kReal;

namespace syscall_table {

template <>
struct Traits<Win32Syscalls> {
    using T = Win32Syscalls;
    static T& live() { return sys; }
    static const T& real() { return kReal; }
    static void set_error(uint32_t error) { SetLastError(error); }
    // What each call returns when it fails: INVALID_HANDLE_VALUE for a
    // handle, INVALID_FILE_ATTRIBUTES for the attributes, FALSE or 0 (a
    // length, FILE_TYPE_UNKNOWN) for the others.
    template <auto Member, typename R>
    static R failure() {
        if constexpr (std::is_same_v<R, HANDLE>) return INVALID_HANDLE_VALUE;
        else if constexpr (same_entry<Member, &T::GetFileAttributesW>) return INVALID_FILE_ATTRIBUTES;
        else return 0;
    }
    // A handle is closed even when the close reports an error.
    template <auto Member>
    static constexpr bool releases = same_entry<Member, &T::CloseHandle> || same_entry<Member, &T::FindClose>;
};

const std::vector<Entry>& entries() {
    using T = Win32Syscalls;
    static const std::vector<Entry> all = {
        entry<&T::CreateFileW>("CreateFileW"),
        entry<&T::ReOpenFile>("ReOpenFile"),
        entry<&T::DuplicateHandle>("DuplicateHandle"),
        entry<&T::CloseHandle>("CloseHandle"),
        entry<&T::ReadFile>("ReadFile"),
        entry<&T::WriteFile>("WriteFile"),
        entry<&T::WriteConsoleW>("WriteConsoleW"),
        entry<&T::GetConsoleMode>("GetConsoleMode"),
        entry<&T::GetFileType>("GetFileType"),
        entry<&T::SetFilePointerEx>("SetFilePointerEx"),
        entry<&T::FlushFileBuffers>("FlushFileBuffers"),
        entry<&T::GetFileInformationByHandle>("GetFileInformationByHandle"),
        entry<&T::GetFileInformationByHandleEx>("GetFileInformationByHandleEx"),
        entry<&T::SetFileInformationByHandle>("SetFileInformationByHandle"),
        entry<&T::SetFileTime>("SetFileTime"),
        entry<&T::GetFileAttributesW>("GetFileAttributesW"),
        entry<&T::SetFileAttributesW>("SetFileAttributesW"),
        entry<&T::DeleteFileW>("DeleteFileW"),
        entry<&T::MoveFileExW>("MoveFileExW"),
        entry<&T::GetFinalPathNameByHandleW>("GetFinalPathNameByHandleW"),
        entry<&T::GetFullPathNameW>("GetFullPathNameW"),
        entry<&T::FindFirstFileExW>("FindFirstFileExW"),
        entry<&T::FindNextFileW>("FindNextFileW"),
        entry<&T::FindClose>("FindClose"),
        entry<&T::GetModuleFileNameW>("GetModuleFileNameW"),
    };
    return all;
}

}  // namespace syscall_table

}  // namespace host
