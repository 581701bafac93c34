// The host's files on a POSIX system (Linux).
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "host/host_files.h"
#include "posix_fault.h"
#include "posix_syscalls.h"

namespace host {

namespace {

int fd_of(Handle h) { return static_cast<int>(h); }

Kind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return Kind::Regular;
    if (S_ISDIR(mode)) return Kind::Directory;
    if (S_ISLNK(mode)) return Kind::Link;
    return Kind::Other;
}

void fill_info(const struct stat& st, FileInfo& info) {
    info.kind = kind_of(st.st_mode);
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100755 gives
    // 0755.
    info.mode = static_cast<uint32_t>(st.st_mode & 07777);
    info.size = static_cast<int64_t>(st.st_size);
    info.device = static_cast<uint64_t>(st.st_dev);
    info.inode = static_cast<uint64_t>(st.st_ino);
    info.links = static_cast<uint64_t>(st.st_nlink);
    // Compared with the effective user, whose rights the system checks when files are opened.
    info.owned = st.st_uid == ::geteuid();
    info.modified = FileTime{static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int32_t>(st.st_mtim.tv_nsec)};
}

// An open that could not wait is made an ordinary one: reads and writes of
// the file wait as any file's do.
Fault opened(int fd, Handle& file) {
    // On a fault `file` stays as it was and no descriptor is left open, so the caller has nothing
    // to close.
    if (fd < 0) return last_fault();
    int flags = sys.fcntl(fd, F_GETFL, 0);
    if (flags < 0 || sys.fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // Taken before the close, which may change errno.
        Fault f = last_fault();
        sys.close(fd);
        return f;
    }
    file = fd;
    return Fault::None;
}

int access_flags(Access access) {
    switch (access) {
        case Access::Read: return O_RDONLY;
        case Access::Write: return O_WRONLY;
        case Access::ReadWrite: return O_RDWR;
    }
    return O_RDONLY;
}

}  // namespace

Fault open_file(const std::string& path, Access access, How how, Handle& file) {
    // O_NONBLOCK keeps the open of a pipe without a partner from hanging; opened() takes the flag
    // off again. O_NOCTTY keeps a terminal from becoming the process's controlling one.
    int flags = access_flags(access) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    // Concerns the last part of the path only: a link there fails with ELOOP, Fault::LinkLoop,
    // while links in the directories before it are still followed.
    if (how == How::ExistingEntry) flags |= O_NOFOLLOW;
    // O_EXCL makes the check and the creation one step. A name already taken, even by a dangling
    // link, gives Fault::Exists.
    if (how == How::New) flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
    return opened(sys.open(path.c_str(), flags, 0666), file);
}

Fault open_file_in(Handle dir, const std::string& name, bool follow, Handle& file) {
    // `dir` may be the path-only handle that open_directory gives, since openat needs it just as a
    // starting point.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (follow ? 0 : O_NOFOLLOW);
    return opened(sys.openat(fd_of(dir), name.c_str(), flags, 0), file);
}

Fault hold_file(const std::string& path, Handle& file, FileInfo& info) {
    // A path-only handle: one call, nothing waits, no read permission needed.
    int fd = sys.open(path.c_str(), O_PATH | O_CLOEXEC, 0);
    if (fd < 0) return last_fault();
    struct stat st;
    if (sys.fstat(fd, &st) != 0) {
        Fault f = last_fault();
        sys.close(fd);
        return f;
    }
    fill_info(st, info);
    file = fd;
    return Fault::None;
}

Fault reopen_for_reading(Handle file, Handle& again) {
    // Opening this name makes a new open file with a position of its own, so reads through `again`
    // do not move `file`.
    std::string path = "/proc/self/fd/" + std::to_string(fd_of(file));
    int fd = sys.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        // Without /proc a copy of the handle shares its position; a held
        // (path-only) handle's copy could not read, so its fault stands.
        int err = errno;
        int flags = sys.fcntl(fd_of(file), F_GETFL, 0);
        if (flags < 0 || (flags & O_PATH)) return fault_from_errno(flags < 0 ? errno : err);
        fd = sys.fcntl(fd_of(file), F_DUPFD_CLOEXEC, 0);
    }
    if (fd < 0) return last_fault();
    again = fd;
    return Fault::None;
}

Fault duplicate_handle(Handle file, Handle& copy) {
    // Above the standard descriptors, so that a copy never stands in for one.
    int fd = sys.fcntl(fd_of(file), F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return last_fault();
    copy = fd;
    return Fault::None;
}

// A handle here is the descriptor number itself, so 0, 1 and 2 already name the standard streams.
Handle standard_handle(int which) { return which; }

std::string_view text_line_end() { return "\n"; }

Fault close_file(Handle file) {
    // Linux has freed the descriptor even when close reports EINTR. Closing again could hit a
    // descriptor that another thread has just been given.
    if (sys.close(fd_of(file)) != 0 && errno != EINTR) return last_fault();
    return Fault::None;
}

// A negative `at` reads from the handle's position and moves it; otherwise the position stays put.
// Short reads are continued: with n = 10 and at = 100, a first read of 4 bytes is followed by one
// for 6 at 104. No fault with done < n means the end of the file was reached, and after a fault
// `done` still counts the bytes already in the buffer.
Fault read_file(Handle file, void* buffer, size_t n, size_t& done, int64_t at) {
    auto* p = static_cast<uint8_t*>(buffer);
    done = 0;
    while (done < n) {
        ssize_t r = at < 0 ? sys.read(fd_of(file), p + done, n - done)
                           : sys.pread(fd_of(file), p + done, n - done, static_cast<off_t>(at + static_cast<int64_t>(done)));
        if (r < 0) {
            if (errno == EINTR) continue;
            return last_fault();
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return Fault::None;
}

// Returns after one successful read, however short, so input from a terminal or pipe is handed on
// as it comes and not held until the buffer is full. For n above 0, done = 0 without a fault is
// the end of the input.
Fault read_some(Handle file, void* buffer, size_t n, size_t& done) {
    done = 0;
    for (;;) {
        ssize_t r = sys.read(fd_of(file), buffer, n);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return last_fault();
        done = static_cast<size_t>(r);
        return Fault::None;
    }
}

// Takes `at` as read_file does. After a fault `done` tells how much was written before it, so a
// failed write may have changed part of the file.
Fault write_file(Handle file, const void* buffer, size_t n, size_t& done, int64_t at) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    done = 0;
    while (done < n) {
        ssize_t w = at < 0 ? sys.write(fd_of(file), p + done, n - done)
                           : sys.pwrite(fd_of(file), p + done, n - done, static_cast<off_t>(at + static_cast<int64_t>(done)));
        if (w < 0) {
            if (errno == EINTR) continue;
            return last_fault();
        }
        // A write that takes nothing and reports no error would otherwise repeat forever.
        if (w == 0) return Fault::DiskFull;
        done += static_cast<size_t>(w);
    }
    return Fault::None;
}

Fault seek_file(Handle file, int64_t position) {
    return sys.lseek(fd_of(file), static_cast<off_t>(position), SEEK_SET) < 0 ? last_fault() : Fault::None;
}

Fault file_position(Handle file, int64_t& position) {
    off_t at = sys.lseek(fd_of(file), 0, SEEK_CUR);
    if (at < 0) return last_fault();
    position = static_cast<int64_t>(at);
    return Fault::None;
}

Fault file_info(Handle file, FileInfo& info) {
    struct stat st;
    if (sys.fstat(fd_of(file), &st) != 0) return last_fault();
    fill_info(st, info);
    return Fault::None;
}

Fault flush_file(Handle file) { return sys.fsync(fd_of(file)) == 0 ? Fault::None : last_fault(); }

Fault set_modified(Handle file, FileTime time) {
    // The first element is the access time, which UTIME_OMIT leaves alone; the second is the
    // modification time.
    timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(time.seconds), time.nanoseconds}};
    return sys.futimens(fd_of(file), times) == 0 ? Fault::None : last_fault();
}

Fault set_permissions(Handle file, uint32_t mode) {
    return sys.fchmod(fd_of(file), static_cast<mode_t>(mode & 07777)) == 0 ? Fault::None : last_fault();
}

Fault set_size(Handle file, int64_t size) {
    return sys.ftruncate(fd_of(file), static_cast<off_t>(size)) == 0 ? Fault::None : last_fault();
}

bool reserve_space(Handle file, int64_t from, int64_t to) {
    // KEEP_SIZE sets blocks aside without changing the length that readers see. `to` is exclusive:
    // from 4096 to 12288 reserves 8192 bytes. An empty range is refused by the system and gives
    // false.
    return sys.fallocate(fd_of(file), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from), static_cast<off_t>(to - from)) == 0;
}

// With a size of 5000 and reserved_to 12288, the hole covers 7288 bytes from 5000 on. Nothing is
// done once the data reaches reserved_to.
void release_space(Handle file, int64_t reserved_to) {
    struct stat st;
    // Truncating to the file's own length frees the blocks past its end on
    // most file systems; punching them out frees them on the others.
    if (sys.fstat(fd_of(file), &st) == 0 && st.st_size < reserved_to) {
        (void)sys.ftruncate(fd_of(file), st.st_size);  // freeing the reserve is best effort: the data is whole
        // freeing the reserve is best effort: the data is whole
        (void)sys.fallocate(fd_of(file), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, st.st_size,
                          static_cast<off_t>(reserved_to - st.st_size));
    }
}

bool file_size_unlimited() {
    struct rlimit lim;
    // A limit that cannot be read counts as a limit.
    return sys.getrlimit(RLIMIT_FSIZE, &lim) == 0 && lim.rlim_cur == RLIM_INFINITY;
}

Fault entry_info(const std::string& path, bool follow, FileInfo& info) {
    struct stat st;
    int rc = follow ? sys.stat(path.c_str(), &st) : sys.lstat(path.c_str(), &st);
    if (rc != 0) return last_fault();
    fill_info(st, info);
    return Fault::None;
}

Fault entry_info_in(Handle dir, const std::string& name, FileInfo& info) {
    struct stat st;
    if (sys.fstatat(fd_of(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return last_fault();
    fill_info(st, info);
    return Fault::None;
}

Fault may_write_entry(Handle dir, const std::string& name) {
    // The answer holds for this moment, so a later open can still fail. A link is judged itself,
    // not its target.
    return sys.faccessat(fd_of(dir), name.c_str(), W_OK, AT_SYMLINK_NOFOLLOW) == 0 ? Fault::None : last_fault();
}

// unlink does not remove directories: on Linux one gives Fault::IsDirectory.
Fault remove_entry(const std::string& path) { return sys.unlink(path.c_str()) == 0 ? Fault::None : last_fault(); }

Fault rename_no_replace(const std::string& from, const std::string& to) {
    // The kernel's no-replace rename, or where the file system lacks it a
    // hard link and unlink.
    if (sys.renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Fault::None;
    int err = errno;
    // These three codes lead to the fallback. Another one, such as EEXIST for a taken name, is the
    // real answer and is returned.
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return fault_from_errno(err);
    // link fails when `to` exists, so the fallback replaces nothing either. For a moment the file
    // stands under both names.
    if (sys.link(from.c_str(), to.c_str()) == 0) {
        if (sys.unlink(from.c_str()) == 0) return Fault::None;
        // The old name could not be removed, so the new one is taken back and the file keeps its
        // old name. The error is saved first because the second unlink may overwrite errno.
        err = errno;
        sys.unlink(to.c_str());
        return fault_from_errno(err);
    }
    return last_fault();
}

std::string real_path(const std::string& path) {
    char buf[PATH_MAX];
    if (sys.realpath(path.c_str(), buf)) return buf;
    // A path that cannot be resolved comes back unchanged, so the result may still be relative or
    // hold links.
    return path;
}

Fault open_directory(const std::string& path, Handle& dir) {
    // An empty path, as the directory part of a bare file name, means the current directory.
    // O_PATH needs no read permission on the directory, but its handle cannot be read or flushed.
    int fd = sys.open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return last_fault();
    dir = fd;
    return Fault::None;
}

Fault flush_directory(Handle dir) {
    // fsync refuses a path-only handle, so the directory is opened again for reading through its
    // own ".".
    int fd = sys.openat(fd_of(dir), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return last_fault();
    int err = sys.fsync(fd) == 0 ? 0 : errno;
    sys.close(fd);
    // File systems that cannot flush a directory have nothing to flush.
    if (err == EINVAL || err == EROFS) err = 0;
    return fault_from_errno(err);
}

Fault list_directory(const std::string& path, const std::function<void(std::string_view name, Kind kind)>& visit) {
    DIR* d = sys.opendir(path.empty() ? "." : path.c_str());
    if (!d) return last_fault();
    while (struct dirent* e = sys.readdir(d)) {
        // The view points into the entry that readdir returned and may be gone at the next step,
        // so `visit` must copy a name it wants to keep.
        std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        // Some file systems do not report a type; the entry is then passed on as Kind::Unknown. A
        // link is reported as a link, not as what it leads to.
        Kind kind = Kind::Unknown;
        switch (e->d_type) {
            case DT_UNKNOWN: break;
            case DT_REG: kind = Kind::Regular; break;
            case DT_DIR: kind = Kind::Directory; break;
            case DT_LNK: kind = Kind::Link; break;
            default: kind = Kind::Other; break;
        }
        visit(name, kind);
    }
    sys.closedir(d);
    return Fault::None;
}

}  // namespace host
