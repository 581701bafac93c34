// The Win32 host's system calls, one entry each: every call of the file
// and process API the host makes goes through `sys`, which holds the real
// calls unless a test put a hook in an entry (host_syscalls.h).
#pragma once

#include <windows.h>

namespace host {

struct Win32Syscalls {
    HANDLE (*CreateFileW)(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD how,
                          DWORD flags, HANDLE model);
    HANDLE (*ReOpenFile)(HANDLE file, DWORD access, DWORD share, DWORD flags);
    BOOL (*DuplicateHandle)(HANDLE from_process, HANDLE handle, HANDLE to_process, LPHANDLE copy, DWORD access,
                            BOOL inherit, DWORD options);
    BOOL (*CloseHandle)(HANDLE handle);
    BOOL (*ReadFile)(HANDLE file, LPVOID buffer, DWORD n, LPDWORD done, LPOVERLAPPED overlapped);
    BOOL (*WriteFile)(HANDLE file, LPCVOID buffer, DWORD n, LPDWORD done, LPOVERLAPPED overlapped);
    BOOL (*WriteConsoleW)(HANDLE console, const VOID* text, DWORD n, LPDWORD done, LPVOID reserved);
    BOOL (*GetConsoleMode)(HANDLE console, LPDWORD mode);
    DWORD (*GetFileType)(HANDLE file);
    BOOL (*SetFilePointerEx)(HANDLE file, LARGE_INTEGER to, PLARGE_INTEGER at, DWORD how);
    BOOL (*FlushFileBuffers)(HANDLE file);
    BOOL (*GetFileInformationByHandle)(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info);
    BOOL (*GetFileInformationByHandleEx)(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size);
    BOOL (*SetFileInformationByHandle)(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size);
    BOOL (*SetFileTime)(HANDLE file, const FILETIME* created, const FILETIME* accessed, const FILETIME* written);
    DWORD (*GetFileAttributesW)(LPCWSTR name);
    BOOL (*SetFileAttributesW)(LPCWSTR name, DWORD attributes);
    BOOL (*DeleteFileW)(LPCWSTR name);
    BOOL (*MoveFileExW)(LPCWSTR from, LPCWSTR to, DWORD flags);
    DWORD (*GetFinalPathNameByHandleW)(HANDLE file, LPWSTR path, DWORD size, DWORD flags);
    DWORD (*GetFullPathNameW)(LPCWSTR name, DWORD size, LPWSTR path, LPWSTR* part);
    HANDLE (*FindFirstFileExW)(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID found, FINDEX_SEARCH_OPS search,
                               LPVOID filter, DWORD flags);
    BOOL (*FindNextFileW)(HANDLE find, LPWIN32_FIND_DATAW found);
    BOOL (*FindClose)(HANDLE find);
    DWORD (*GetModuleFileNameW)(HMODULE module, LPWSTR path, DWORD size);
};

// The table every call of the host goes through.
extern Win32Syscalls sys;

}  // namespace host
