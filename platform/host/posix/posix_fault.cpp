/*
 * Turns the errno of a failed system call into the host's own Fault, so that callers can choose by
 * meaning and not by number. last_fault reads errno when it is called and hands it to
 * fault_from_errno. It must therefore run before another call can change errno; code that cleans
 * up first keeps the fault or the number.
 */
#include "posix_fault.h"

#include <cerrno>

namespace host {

Fault fault_from_errno(int err) {
    switch (err) {
        case 0: return Fault::None;
        case ENOENT: return Fault::NotFound;
        case ENOTDIR: return Fault::NotDirectory;
        case ENAMETOOLONG: return Fault::NameTooLong;
        case ELOOP: return Fault::LinkLoop;
        case EMFILE:
        case ENFILE: return Fault::TooManyOpen;
        case EACCES:
        case EPERM: return Fault::Denied;
        case EROFS: return Fault::ReadOnlyDisk;
        case ETXTBSY: return Fault::Busy;
        case EISDIR: return Fault::IsDirectory;
        case EEXIST: return Fault::Exists;
        case ENOTEMPTY: return Fault::NotEmpty;
        case EBUSY: return Fault::InUse;
        case EBADF: return Fault::BadHandle;
        case ENOMEM: return Fault::NoMemory;
        case EINVAL: return Fault::Invalid;
        case EXDEV: return Fault::CrossDevice;
        // A full disk, a used-up quota and a write past the file-size limit look alike to the
        // caller.
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return Fault::DiskFull;
        case ENXIO:
        case ENODEV: return Fault::NoDevice;
#ifdef ENOMEDIUM  // Linux's: a drive with no disk in it
        case ENOMEDIUM: return Fault::NoMedium;
#endif
        // On Linux ENOTSUP has this same value, so a case of its own would not compile.
        case EOPNOTSUPP: return Fault::NotSupported;
        case EAGAIN: return Fault::WouldBlock;
        case ESPIPE: return Fault::NotSeekable;
        default: return Fault::Other;
    }
}

Fault last_fault() { return fault_from_errno(errno); }

}  // namespace host
