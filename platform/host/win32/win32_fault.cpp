/*
 * Translates Win32 error codes into the host's Fault values through one stateless switch, so
 * callers can test for a kind of failure without knowing the system's codes. Code that has already
 * fetched an error passes it in; the rest goes through last_fault, which reads the calling
 * thread's last error.
 */
#include "win32_fault.h"

#include <windows.h>

namespace host {

Fault fault_from_win32(uint32_t error) {
    switch (error) {
        case ERROR_SUCCESS: return Fault::None;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME: return Fault::NotFound;
        // Here a directory on the way to the name is missing, whereas ERROR_FILE_NOT_FOUND means
        // only the last part is.
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_DIRECTORY: return Fault::NotDirectory;
        case ERROR_FILENAME_EXCED_RANGE:
        // The system's code for a file name that is too long, not for a memory overrun.
        case ERROR_BUFFER_OVERFLOW: return Fault::NameTooLong;
        case ERROR_CANT_RESOLVE_FILENAME:
        case ERROR_TOO_MANY_OPEN_FILES: return Fault::TooManyOpen;
        // open_file relies on Denied here to recognise a directory opened as a file.
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
        case ERROR_CANNOT_MAKE: return Fault::Denied;
        case ERROR_WRITE_PROTECT: return Fault::ReadOnlyDisk;
        // A running program's image, or a file another program holds open
        // without sharing it: it cannot be written in place.
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE: return Fault::Busy;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return Fault::Exists;
        case ERROR_DIR_NOT_EMPTY: return Fault::NotEmpty;
        case ERROR_BUSY:
        case ERROR_DRIVE_LOCKED: return Fault::InUse;
        case ERROR_INVALID_HANDLE: return Fault::BadHandle;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return Fault::NoMemory;
        case ERROR_INVALID_PARAMETER:
        case ERROR_NEGATIVE_SEEK: return Fault::Invalid;
        case ERROR_NOT_SAME_DEVICE: return Fault::CrossDevice;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_FILE_TOO_LARGE: return Fault::DiskFull;
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_BAD_DEVICE: return Fault::NoDevice;
        case ERROR_NOT_READY:
        case ERROR_NO_MEDIA_IN_DRIVE: return Fault::NoMedium;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION: return Fault::NotSupported;
        case ERROR_SEEK_ON_DEVICE: return Fault::NotSeekable;
        // An unlisted code still counts as a failure, never as None.
        default: return Fault::Other;
    }
}

// Call it before any other API call, even CloseHandle, which may replace the error.
Fault last_fault() { return fault_from_win32(GetLastError()); }

}  // namespace host
