#include "dos_errors.h"

namespace dos {

// Returns string literals, so the caller never frees the text and may keep the pointer. Any code
// without a case still gets a text.
const char* dos_error_text(int code) {
    switch (code) {
        case DOS_OK: return "no error";
        case DOS_INVALID_FUNCTION: return "invalid function";
        case DOS_FILE_NOT_FOUND: return "file not found";
        case DOS_PATH_NOT_FOUND: return "path not found";
        case DOS_TOO_MANY_OPEN_FILES: return "too many open files";
        case DOS_ACCESS_DENIED: return "file access denied";
        case DOS_INVALID_HANDLE: return "invalid file handle";
        case DOS_NOT_ENOUGH_MEMORY: return "not enough memory";
        case DOS_INVALID_ACCESS: return "invalid file access code";
        case DOS_NOT_SAME_DEVICE: return "cannot rename across drives";
        case DOS_DISK_READ_ERROR: return "disk read error";
        case DOS_DISK_WRITE_ERROR: return "disk write error";
        case DOS_FILE_NOT_OPEN: return "file not open";
        case DOS_NOT_OPEN_FOR_INPUT: return "file not open for input";
        case DOS_NOT_OPEN_FOR_OUTPUT: return "file not open for output";
        case DOS_DRIVE_NOT_READY: return "drive not ready";
        case DOS_SEEK_ERROR: return "disk seek error";
        case DOS_HARDWARE_FAILURE: return "hardware failure";
        default: return "unknown error";
    }
}

// `writing` counts only for faults with no code of their own: WouldBlock gives a disk write error
// when it is true and a disk read error otherwise. DiskFull is a write error either way.
int dos_error(host::Fault fault, bool writing) {
    using host::Fault;
    switch (fault) {
        case Fault::None: return DOS_OK;
        case Fault::NotFound: return DOS_FILE_NOT_FOUND;
        case Fault::NotDirectory:
        case Fault::NameTooLong:
        case Fault::LinkLoop: return DOS_PATH_NOT_FOUND;
        case Fault::TooManyOpen: return DOS_TOO_MANY_OPEN_FILES;
        case Fault::Denied:
        case Fault::ReadOnlyDisk:
        case Fault::Busy:
        case Fault::IsDirectory:
        case Fault::Exists:
        case Fault::NotEmpty:
        case Fault::InUse: return DOS_ACCESS_DENIED;
        case Fault::BadHandle: return DOS_INVALID_HANDLE;
        case Fault::NoMemory: return DOS_NOT_ENOUGH_MEMORY;
        case Fault::Invalid: return DOS_INVALID_FUNCTION;
        case Fault::CrossDevice: return DOS_NOT_SAME_DEVICE;
        case Fault::DiskFull: return DOS_DISK_WRITE_ERROR;
        case Fault::NoDevice:
        case Fault::NoMedium: return DOS_DRIVE_NOT_READY;
        case Fault::NotSeekable: return DOS_SEEK_ERROR;
        // These leave the switch for the return below it. There is no default, so a compiler that
        // warns about unhandled enumerators can point out a new fault that has no case here.
        case Fault::NotSupported:
        case Fault::WouldBlock:
        case Fault::Other: break;
    }
    return writing ? DOS_DISK_WRITE_ERROR : DOS_DISK_READ_ERROR;
}

}  // namespace dos
