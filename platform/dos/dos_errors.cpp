#include "dos_errors.h"

#include <cerrno>

namespace pc {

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

int dos_error_from_errno(int err, bool writing) {
    switch (err) {
        case 0: return DOS_OK;
        case ENOENT: return DOS_FILE_NOT_FOUND;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return DOS_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE: return DOS_TOO_MANY_OPEN_FILES;
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
        case EISDIR:
        case EEXIST:
        case ENOTEMPTY:
        case EBUSY: return DOS_ACCESS_DENIED;
        case EBADF: return DOS_INVALID_HANDLE;
        case ENOMEM: return DOS_NOT_ENOUGH_MEMORY;
        case EINVAL: return DOS_INVALID_FUNCTION;
        case EXDEV: return DOS_NOT_SAME_DEVICE;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return DOS_DISK_WRITE_ERROR;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM: return DOS_DRIVE_NOT_READY;
        case ESPIPE: return DOS_SEEK_ERROR;
        default: return writing ? DOS_DISK_WRITE_ERROR : DOS_DISK_READ_ERROR;
    }
}

}  // namespace pc
