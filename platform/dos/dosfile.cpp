// DOS files on the Linux file system: see dosfile.h for the contract.
#include "dosfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <utility>

#include "backend.h"
#include "dos_errors.h"
#include "dosname.h"
#include "runtime.h"

namespace pc {

uint64_t dosfile_detail::write_generation = 1;

// ---------------------------------------------------------------------------
// Results and I/O checking
// ---------------------------------------------------------------------------

namespace {

int last_result = DOS_OK;
bool checks_on = true;

// Records a failure; with checks on it is fatal at once. Callers leave the
// file in a consistent state first: on the headless PC this throws.
void fail(int code, std::string_view op, std::string_view name) {
    if (code == DOS_OK) return;
    if (last_result == DOS_OK) last_result = code;
    if (checks_on) {
        std::string where(op);
        where += ' ';
        where += name;
        run_error(code, where);
    }
}

void fail(int code, std::string_view op, const DosFile& f) { fail(code, op, f.name); }

bool disk_full(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

bool is_open(const DosFile& f) { return f.state != FileState::Closed; }

// File positions are DOS's 32-bit ones: no byte from 2 GiB on can be reached.
// A seek to a negative position, or to one past this limit, puts the file
// at the limit, far past any end the program can see: a read there moves 0
// bytes and so does a write, as on a disk with no room for it. Transfers
// that reach the limit stop at it.
constexpr int64_t kPositionLimit = int64_t{1} << 31;

// How many of `n` bytes at `at` lie below the limit.
size_t below_limit(int64_t at, size_t n) {
    if (at >= kPositionLimit) return 0;
    return static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), kPositionLimit - at));
}

// The descriptor that reads and writes go to: the copy of a busy file once
// it holds the file's bytes, the file itself otherwise.
int active_fd(const DosFile& f) { return f.shadow_filled ? f.shadow_fd : f.fd; }

// Writes n bytes (at offset `at`, or at the file position when `at` is
// negative), going on after partial writes. Returns the bytes stored; err
// is 0 when all were stored, else what stopped the write (a write that
// stores nothing without an error counts as a full disk).
size_t write_all(int fd, const uint8_t* p, size_t n, int& err, int64_t at = -1) {
    size_t done = 0;
    err = 0;
    while (done < n) {
        ssize_t w = at < 0 ? ::write(fd, p + done, n - done)
                           : ::pwrite(fd, p + done, n - done, static_cast<off_t>(at + static_cast<int64_t>(done)));
        if (w < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (w == 0) {
            err = ENOSPC;
            break;
        }
        done += static_cast<size_t>(w);
    }
    return done;
}

// Reads up to n bytes (at offset `at`, or at the file position when `at` is
// negative), going on after partial reads until the end.
size_t read_all(int fd, uint8_t* p, size_t n, int& err, int64_t at = -1) {
    size_t done = 0;
    err = 0;
    while (done < n) {
        ssize_t r = at < 0 ? ::read(fd, p + done, n - done)
                           : ::pread(fd, p + done, n - done, static_cast<off_t>(at + static_cast<int64_t>(done)));
        if (r < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

void clear_open_state(DosFile& f) {
    f.fd = -1;
    f.state = FileState::Closed;
    f.text = false;
    f.buf_pos = 0;
    f.buf_len = 0;
    f.at_eof = false;
    f.shadow_fd = -1;
    f.shadow_dir = -1;
    f.shadow_slot = -1;
    f.shadow_filled = false;
    f.shadow_base.clear();
    f.shadow_name.clear();
    f.real_path.clear();
    f.shadow_lost = false;
    f.stamp_set = false;
    f.stamp = {};
    f.ahead.clear();
    f.ahead_at = 0;
    f.ahead_gen = 0;
    f.pos = 0;
    f.pos_held = false;
    f.regular = -1;
    f.behind_ok = false;
    f.behind.clear();
    f.behind_at = 0;
    f.reserved_to = 0;
    f.behind_lost = false;
}

// ---------------------------------------------------------------------------
// Read-ahead for record size 1 (the byte-by-byte scans): seek only notes the
// position, and a small read is a copy out of a 64 KiB block read with one
// pread. What a program sees is the same as with a positioning and a read
// per call: the bytes, the counts, the end of the file and the position.
// ---------------------------------------------------------------------------

constexpr size_t kAheadSize = 65536;
// Bumped by every change to any file's bytes; each file's own count says
// whether that change was to it, so a copy that reads one file and writes
// another keeps its read-ahead.
using dosfile_detail::write_generation;
std::map<std::pair<uint64_t, uint64_t>, uint64_t> file_generations;

void learn_identity(DosFile& f) {
    if (f.regular >= 0) return;
    struct stat st;
    bool ok = ::fstat(active_fd(f), &st) == 0;
    f.regular = ok && S_ISREG(st.st_mode) ? 1 : 0;
    if (ok) f.dev = st.st_dev, f.ino = st.st_ino;
}

uint64_t file_generation(const DosFile& f) {
    auto it = file_generations.find({f.dev, f.ino});
    return it == file_generations.end() ? 0 : it->second;
}

// The bytes of f's file change (a write, or a create that empties it).
void bytes_changed(DosFile& f) {
    ++write_generation;
    f.ahead.clear();
    if (f.fd < 0) return;
    learn_identity(f);
    ++file_generations[{f.dev, f.ino}];
}

bool read_ahead_file(DosFile& f) {
    if (f.record_size != 1) return false;
    learn_identity(f);
    return f.regular == 1;
}

// The file position in bytes, or -1 with errno set.
int64_t current_position(const DosFile& f) {
    if (f.pos_held) return f.pos;
    return ::lseek(active_fd(f), 0, SEEK_CUR);
}

// Moves the descriptor to the held position. Returns 0 or an errno value.
int sync_position(DosFile& f) {
    if (!f.pos_held) return 0;
    f.pos_held = false;
    if (::lseek(active_fd(f), static_cast<off_t>(f.pos), SEEK_SET) < 0) return errno;
    return 0;
}

size_t read_through_ahead(DosFile& f, uint8_t* p, size_t n, int64_t at, int& err) {
    err = 0;
    bool fresh = f.ahead_gen == write_generation;
    if (!fresh && !f.ahead.empty() && f.ahead_file_gen == file_generation(f)) {
        f.ahead_gen = write_generation;  // the writes since were to other files
        fresh = true;
    }
    auto covers = [&] {
        return fresh && at >= f.ahead_at && at + static_cast<int64_t>(n) <= f.ahead_at + static_cast<int64_t>(f.ahead.size());
    };
    if (!covers()) {
        if (n >= kAheadSize / 2) return read_all(active_fd(f), p, n, err, at);
        // The block holds no byte past the position limit.
        size_t block = below_limit(at, kAheadSize);
        f.ahead.resize(block);
        size_t got = read_all(active_fd(f), f.ahead.data(), block, err, at);
        f.ahead.resize(got);
        f.ahead_at = at;
        f.ahead_gen = write_generation;
        f.ahead_file_gen = file_generation(f);
        if (err) {
            f.ahead.clear();
            return 0;
        }
        n = std::min(n, got);
    }
    std::memcpy(p, f.ahead.data() + (at - f.ahead_at), n);
    return n;
}

// ---------------------------------------------------------------------------
// Write-behind for files created with record size 1
// ---------------------------------------------------------------------------

// Held bytes go out once they reach kBehindSize, so a copy written in
// records that divide it goes out in whole, aligned blocks.
constexpr size_t kBehindSize = 65536;
// Space is reserved ahead in steps that double with the file (up to
// kReserveStep), so a large copy takes few, contiguous reservations: many
// small ones leave the file in pieces that are slower to flush to disk.
constexpr int64_t kReserveStep = int64_t{8} << 20;

// Writes out what `behind` holds. Returns 0 or an errno value; on failure
// the held bytes are dropped, the file holds no more writes, and it is
// marked short (`behind_lost`): its later writes and its close fail.
int flush_behind(DosFile& f) {
    if (f.behind.empty()) return 0;
    int err;
    write_all(f.fd, f.behind.data(), f.behind.size(), err, f.behind_at);
    f.behind.clear();
    if (err) {
        f.behind_ok = false;
        f.behind_lost = true;
    }
    return err;
}

// Writes out the held bytes; when they cannot be stored, that is a disk
// write error (they were reported as written) and the result is false.
bool flush_or_fail(DosFile& f) {
    if (flush_behind(f) == 0) return true;
    fail(DOS_DISK_WRITE_ERROR, "write", f);
    return false;
}

bool reserve(DosFile& f, int64_t from, int64_t to) {
    return ::fallocate(f.fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                       static_cast<off_t>(to - from)) == 0;
}

// Whether a write of n bytes at `at` may be held: it continues the held
// bytes (or starts them), and the space for it is reserved. Where the next
// step cannot be reserved, the space the write itself needs is enough.
bool hold_write(DosFile& f, int64_t at, size_t n) {
    if (!f.behind.empty() && at != f.behind_at + static_cast<int64_t>(f.behind.size())) return false;
    int64_t start = f.behind.empty() ? at : f.behind_at;
    int64_t end = start + static_cast<int64_t>(f.behind.size() + n);
    if (end <= f.reserved_to) return true;
    int64_t from = std::max(f.reserved_to, at);
    int64_t step = std::clamp(f.reserved_to, static_cast<int64_t>(kBehindSize), kReserveStep);
    int64_t to = std::max(end, from + step);
    if (!reserve(f, from, to)) {
        to = end;
        if (!reserve(f, from, to)) return false;
    }
    f.reserved_to = to;
    return true;
}

// Gives back reserved space that the file did not use, past its end.
void release_reserve(DosFile& f) {
    if (f.reserved_to == 0) return;
    struct stat st;
    // Truncating to the file's own length frees the blocks past its end on
    // most file systems; punching them out frees them on the others.
    if (::fstat(f.fd, &st) == 0 && st.st_size < f.reserved_to) {
        (void)::ftruncate(f.fd, st.st_size);
        (void)::fallocate(f.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, st.st_size,
                          static_cast<off_t>(f.reserved_to - st.st_size));
    }
    f.reserved_to = 0;
}

// A created file may write behind when nothing limits its size but the disk.
bool may_write_behind(DosFile& f) {
    if (!read_ahead_file(f)) return false;
    struct rlimit lim;
    return ::getrlimit(RLIMIT_FSIZE, &lim) == 0 && lim.rlim_cur == RLIM_INFINITY;
}

// ---------------------------------------------------------------------------
// Shadow copies of busy files
//
// A file that must not be written in place (the program's own executable, a
// file Linux holds busy) is read where it is, and its writes go to a complete
// new copy in the same directory, reached through a descriptor of that
// directory taken when the file was opened. The copy is created new at the
// open, unnamed where the file system allows it (O_TMPFILE), otherwise
// exclusively under a unique name ".NAME.new.XXXXXX"; it is locked (flock)
// by the run that owns it before it has a name. Its first write fills it
// with the file's bytes (holes stay holes), mode without set-id bits, owner
// and group where permitted, and extended attributes (ACLs included). The
// close flushes it, gives it a unique name if it has none, renames it over
// the file and flushes the directory.
//
// The copies that have a name live in a fixed table, so that a signal
// handler can remove them with nothing but unlinkat(). A slot's name is
// filled before the slot is marked named.
// ---------------------------------------------------------------------------

constexpr int kShadowSlots = 16;
struct ShadowSlot {
    volatile sig_atomic_t used;
    volatile sig_atomic_t named;  // `name` is the copy's entry in `dir_fd`
    int dir_fd;
    char name[NAME_MAX + 1];
};
ShadowSlot shadow_slots[kShadowSlots];

int take_slot(int dir_fd) {
    for (int i = 0; i < kShadowSlots; ++i) {
        if (shadow_slots[i].used) continue;
        shadow_slots[i].named = 0;
        shadow_slots[i].dir_fd = dir_fd;
        shadow_slots[i].used = 1;
        return i;
    }
    return -1;
}

bool slot_name(int slot, const std::string& name) {
    if (slot < 0 || name.size() > NAME_MAX) return false;
    shadow_slots[slot].named = 0;
    std::memcpy(shadow_slots[slot].name, name.c_str(), name.size() + 1);
    shadow_slots[slot].named = 1;
    return true;
}

// Whether the copy is still the run's own: a stop discards every copy.
bool slot_held(int slot) { return slot >= 0 && shadow_slots[slot].used; }

void release_slot(int slot) {
    if (slot < 0) return;
    shadow_slots[slot].named = 0;
    shadow_slots[slot].used = 0;
}

constexpr std::string_view kCopyMark = ".new.";
constexpr size_t kSuffixLength = 6;
constexpr std::string_view kSuffixLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// A fresh name for a copy of `base`: ".base.new." and six letters.
std::string copy_name_for(const std::string& base) {
    static uint64_t state = 0;
    if (state == 0) {
        timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        state = (static_cast<uint64_t>(now.tv_nsec) ^ static_cast<uint64_t>(now.tv_sec) << 20 ^
                 static_cast<uint64_t>(::getpid()) << 40) | 1;
    }
    std::string name = "." + base + std::string(kCopyMark);
    for (size_t i = 0; i < kSuffixLength; ++i) {
        state ^= state << 13;  // xorshift: names only need to differ
        state ^= state >> 7;
        state ^= state << 17;
        name += kSuffixLetters[state % kSuffixLetters.size()];
    }
    return name;
}

// Whether `name` is one the program gives a copy of `base`.
bool is_copy_name(std::string_view name, const std::string& base) {
    std::string prefix = "." + base + std::string(kCopyMark);
    if (name.size() != prefix.size() + kSuffixLength || !name.starts_with(prefix)) return false;
    for (char c : name.substr(prefix.size()))
        if (kSuffixLetters.find(c) == std::string_view::npos) return false;
    return true;
}

bool same_entry(int dir_fd, const std::string& name, const struct stat& held) {
    struct stat named;
    return ::fstatat(dir_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

// Creates an empty copy in dir_fd, locked. Returns the descriptor (and its
// name, "" while it has none), or -1 with err set.
int create_copy(int dir_fd, const std::string& base, std::string& name, int& err) {
    name.clear();
    int fd = ::openat(dir_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)::flock(fd, LOCK_EX | LOCK_NB);  // unnamed: no one else can hold it
        return fd;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        err = errno;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = copy_name_for(base);
        fd = ::openat(dir_fd, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            err = errno;
            return -1;
        }
        // Locked, and still under its name: a start-up's clean-up that came
        // between the create and the lock may have removed it.
        struct stat held;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && same_entry(dir_fd, candidate, held)) {
            name = candidate;
            return fd;
        }
        ::close(fd);
    }
    err = EEXIST;
    return -1;
}

// Removes the copy of f (its writes are lost; the original is untouched).
void drop_shadow(DosFile& f) {
    if (f.shadow_fd < 0) return;
    if (!f.shadow_name.empty() && slot_held(f.shadow_slot)) ::unlinkat(f.shadow_dir, f.shadow_name.c_str(), 0);
    release_slot(f.shadow_slot);
    f.shadow_slot = -1;
    f.shadow_name.clear();
    ::close(f.shadow_fd);
    f.shadow_fd = -1;
    f.shadow_filled = false;
}

// Closes what a busy file holds beyond its own descriptor.
void close_shadow_dir(DosFile& f) {
    if (f.shadow_dir >= 0) ::close(f.shadow_dir);
    f.shadow_dir = -1;
}

// Copies the extended attributes of `from` (ACLs included) to `to`.
// Returns 0 or an errno value. Security labels that this user may not set
// are left to the kernel, which labels a new file itself.
int copy_xattrs(int from, int to) {
    ssize_t n = ::flistxattr(from, nullptr, 0);
    if (n < 0) return errno == ENOTSUP ? 0 : errno;
    std::vector<char> names(static_cast<size_t>(n) + 1);
    n = ::flistxattr(from, names.data(), names.size());
    if (n < 0) return errno == ERANGE ? EAGAIN : errno;
    std::vector<char> value;
    for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
        const char* name = names.data() + at;
        ssize_t len = ::fgetxattr(from, name, nullptr, 0);
        if (len < 0) {
            if (errno == ENODATA) continue;  // removed meanwhile
            return errno;
        }
        value.resize(static_cast<size_t>(len) + 1);
        len = ::fgetxattr(from, name, value.data(), value.size());
        if (len < 0) return errno == ERANGE ? EAGAIN : errno;
        if (::fsetxattr(to, name, value.data(), static_cast<size_t>(len), 0) != 0) {
            bool label = std::strncmp(name, "security.", 9) == 0;
            if (label && (errno == EPERM || errno == EACCES || errno == ENOTSUP)) continue;
            return errno;
        }
    }
    return 0;
}

// Copies the bytes [from, to) of `src` to the same offsets of `dst`.
int copy_range(int src, int dst, off_t from, off_t to) {
    uint8_t chunk[65536];
    while (from < to) {
        size_t want = static_cast<size_t>(std::min<off_t>(to - from, static_cast<off_t>(sizeof chunk)));
        int err;
        size_t got = read_all(src, chunk, want, err, from);
        if (err) return err;
        if (got == 0) return 0;  // the file is shorter than it was
        if (write_all(dst, chunk, got, err, from) != got) return err;
        from += static_cast<off_t>(got);
    }
    return 0;
}

// Copies the bytes of `src` (size `size`) to `dst`, which already has that
// length: only the data regions are written, so holes stay holes.
int copy_data(int src, int dst, off_t size) {
    off_t pos = 0;
    while (pos < size) {
        off_t data = ::lseek(src, pos, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) return 0;  // only a hole is left
            if (errno == EINVAL || errno == EOPNOTSUPP) return copy_range(src, dst, pos, size);
            return errno;
        }
        off_t hole = ::lseek(src, data, SEEK_HOLE);
        if (hole < 0) return errno;
        if (int err = copy_range(src, dst, data, std::min(hole, size))) return err;
        pos = hole;
    }
    return 0;
}

// Fills the copy of a busy file with the file and moves the file position
// over to it. Returns false with err set on any failure; the copy is
// discarded then.
bool start_shadow(DosFile& f, int& err) {
    bytes_changed(f);
    struct stat orig;
    if (::fstat(f.fd, &orig) != 0) {
        err = errno;
        return false;
    }
    off_t pos = ::lseek(f.fd, 0, SEEK_CUR);
    if (pos < 0) {
        err = errno;
        return false;
    }
    int sfd = f.shadow_fd;
    auto failed = [&](int e) {
        err = e;
        drop_shadow(f);
        return false;
    };
    if (sfd < 0 || !slot_held(f.shadow_slot)) return failed(EBADF);
    // The owner where we may (root updating another user's file); the
    // permission bits without set-id bits, which a rewritten file loses.
    struct stat mine;
    if (::fstat(sfd, &mine) == 0 && (orig.st_uid != mine.st_uid || orig.st_gid != mine.st_gid))
        (void)::fchown(sfd, orig.st_uid, orig.st_gid);
    if (int e = copy_xattrs(f.fd, sfd)) return failed(e);
    if (::fchmod(sfd, orig.st_mode & 01777) != 0) return failed(errno);
    if (::ftruncate(sfd, orig.st_size) != 0) return failed(errno);
    if (int e = copy_data(f.fd, sfd, orig.st_size)) return failed(e);
    if (::lseek(sfd, pos, SEEK_SET) < 0) return failed(errno);
    f.shadow_filled = true;
    return true;
}

// Gives the unnamed copy of f a unique name in its directory. Returns 0 or
// an errno value.
int name_copy(DosFile& f) {
    if (!f.shadow_name.empty()) return 0;
    std::string fd_path = "/proc/self/fd/" + std::to_string(f.shadow_fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = copy_name_for(f.shadow_base);
        if (!slot_name(f.shadow_slot, name)) return ENAMETOOLONG;
        int r = ::linkat(AT_FDCWD, fd_path.c_str(), f.shadow_dir, name.c_str(), AT_SYMLINK_FOLLOW);
        if (r != 0 && errno == ENOENT)  // no /proc: the privileged form
            r = ::linkat(f.shadow_fd, "", f.shadow_dir, name.c_str(), AT_EMPTY_PATH);
        if (r == 0) {
            f.shadow_name = name;
            return 0;
        }
        shadow_slots[f.shadow_slot].named = 0;
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// Flushes the copy and renames it over the original. Returns a DOS error.
int commit_shadow(DosFile& f) {
    bytes_changed(f);
    int code = DOS_OK;
    if (!slot_held(f.shadow_slot)) {  // discarded by a stop
        drop_shadow(f);
        return DOS_DISK_WRITE_ERROR;
    }
    if (f.stamp_set) {
        timespec times[2] = {{0, UTIME_OMIT}, f.stamp};
        (void)::futimens(f.shadow_fd, times);
    }
    int err = ::fsync(f.shadow_fd) == 0 ? name_copy(f) : errno;
    if (err) {
        code = dos_error_from_errno(err, true);
        drop_shadow(f);
        return code;
    }
    if (::renameat(f.shadow_dir, f.shadow_name.c_str(), f.shadow_dir, f.shadow_base.c_str()) != 0) {
        code = dos_error_from_errno(errno, true);
        drop_shadow(f);
        return code;
    }
    f.shadow_name.clear();  // the file's own name now
    int dfd = ::openat(f.shadow_dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        if (::fsync(dfd) != 0 && errno != EINVAL && errno != EROFS) code = dos_error_from_errno(errno, true);
        ::close(dfd);
    }
    drop_shadow(f);
    return code;
}

// Opens the writes of f, whose bytes are read from `src`, to go to a new
// copy in `dir_fd` that replaces the entry `base` there; `shown` names the
// file in a report. Takes over both descriptors. Returns a DOS error.
int open_through_copy(DosFile& f, int src, int dir_fd, const std::string& base, const std::string& shown) {
    auto refuse = [&](int code) {
        ::close(src);
        ::close(dir_fd);
        return code;
    };
    struct stat st;
    if (::fstat(src, &st) != 0) return refuse(dos_error_from_errno(errno));
    if ((st.st_mode & 0222) == 0) return refuse(DOS_ACCESS_DENIED);  // read-only for every user
    // The kernel's own check of the file where it stands (a running file
    // answers "busy", which is why it is copied).
    if (::faccessat(dir_fd, base.c_str(), W_OK, AT_SYMLINK_NOFOLLOW) != 0 && errno != ETXTBSY && errno != ENOENT)
        return refuse(DOS_ACCESS_DENIED);
    int slot = take_slot(dir_fd);
    if (slot < 0) return refuse(DOS_TOO_MANY_OPEN_FILES);
    std::string name;
    int err = 0;
    int sfd = create_copy(dir_fd, base, name, err);
    if (sfd < 0 && !disk_full(err)) {
        // Reported as what it is: the copy could not be made beside the file.
        release_slot(slot);
        int code = refuse(dos_error_from_errno(err, true));
        fail(code, "create the new copy beside", shown);
        return code;
    }
    if (!name.empty()) slot_name(slot, name);
    f.fd = src;
    f.shadow_fd = sfd;
    f.shadow_dir = dir_fd;
    f.shadow_base = base;
    f.shadow_name = name;
    f.shadow_slot = sfd < 0 ? -1 : slot;
    if (sfd < 0) {  // no room for it: the first write reports a write error
        release_slot(slot);
        f.shadow_lost = true;
    }
    f.real_path = shown;
    return DOS_OK;
}

// Opens the program's own executable for writing through a copy: the bytes
// come from the file now standing at the path it started from, or from the
// running file when none stands there; the copy replaces the entry in the
// directory it started in, whatever the path names now.
int open_program_for_update(DosFile& f) {
    const ProgramFile* self = program_file();
    int src = ::openat(self->dir_fd, self->base.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (src >= 0 && (::fstat(src, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(src);
        src = -1;
        errno = ENOENT;
    }
    if (src < 0) {
        if (errno != ENOENT && errno != ELOOP) return dos_error_from_errno(errno);
        std::string again = "/proc/self/fd/" + std::to_string(self->file_fd);
        src = ::open(again.c_str(), O_RDONLY | O_CLOEXEC);
        if (src < 0) src = ::fcntl(self->file_fd, F_DUPFD_CLOEXEC, 0);
        if (src < 0) return dos_error_from_errno(errno);
    }
    int dir_fd = ::fcntl(self->dir_fd, F_DUPFD_CLOEXEC, 0);
    if (dir_fd < 0) {
        ::close(src);
        return dos_error_from_errno(errno);
    }
    return open_through_copy(f, src, dir_fd, self->base, self->path);
}

// Opens a busy file (one Linux will not open for writing) at `path` for
// writing through a copy beside it.
int open_busy_for_update(DosFile& f, const std::string& path) {
    std::string dir, base;
    split_unix_path(path, dir, base);
    int dir_fd = ::open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return dos_error_from_errno(errno);
    int src = ::openat(dir_fd, base.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (src < 0) {
        int code = dos_error_from_errno(errno);
        ::close(dir_fd);
        return code;
    }
    return open_through_copy(f, src, dir_fd, base, path);
}

std::string real_path_of(const std::string& path) {
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf)) return buf;
    return path;
}

// Whether a name given to an open is the program's own path as the
// platform reports it: the update of the executable opens it so.
bool names_program(const std::string& name) {
    const ProgramFile* self = program_file();
    return self && name == self->path;
}

// Removes the copies of `base` in dir_fd that runs stopped before they could
// commit or discard them: only names the program gives, only plain files of
// this user with no other name, only when no run holds their lock.
void remove_stale_copies(int dir_fd, const std::string& base) {
    int list_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (list_fd < 0) return;
    DIR* d = ::fdopendir(list_fd);
    if (!d) {
        ::close(list_fd);
        return;
    }
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(d))
        if (is_copy_name(e->d_name, base)) names.emplace_back(e->d_name);
    ::closedir(d);
    for (const std::string& name : names) {
        int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;  // a symbolic link, or gone
        struct stat held;
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_nlink == 1 && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && same_entry(dir_fd, name, held))
            ::unlinkat(dir_fd, name.c_str(), 0);
        ::close(fd);
    }
}

// ---------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------

void close_quietly(DosFile& f);

// Every open is non-blocking (a FIFO or a leased file never holds it up), is
// closed on exec, and never makes a terminal the controlling one.
constexpr int kOpenFlags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// The DOS answer to a failed open: what cannot hold data (a socket, a FIFO
// with no reader, a device without its driver, a link where no link may be
// followed, a directory, a leased file) cannot be opened, error 5.
int open_error(int err, bool writing = false) {
    switch (err) {
        case ENXIO:
        case ENODEV:
        case EOPNOTSUPP:
        case ELOOP:
        case EISDIR:
        case EAGAIN:
            return DOS_ACCESS_DENIED;
        default: return dos_error_from_errno(err, writing);
    }
}

// Checks what an open descriptor refers to: only a regular file holds data,
// and one without a write bit is read-only (`refuse_read_only`). Then the
// descriptor blocks again like any file's. Returns a DOS error.
int check_data_file(int fd, bool refuse_read_only) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return dos_error_from_errno(errno);
    if (!S_ISREG(st.st_mode)) return DOS_ACCESS_DENIED;
    if (refuse_read_only && (st.st_mode & 0222) == 0) return DOS_ACCESS_DENIED;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return dos_error_from_errno(errno);
    return DOS_OK;
}

// Opens an existing file. Returns a DOS error; on success f is open. A link
// is followed to the file that holds the data.
int open_existing(DosFile& f, bool for_write) {
    if (for_write && names_program(f.name)) return open_program_for_update(f);
    std::string path;
    int r = resolve_existing(f.name, path);
    if (r) return r;
    // The program's own executable, or a running one: written through a copy.
    if (for_write && is_program_entry(path)) return open_program_for_update(f);
    int fd = ::open(path.c_str(), (for_write ? O_RDWR : O_RDONLY) | kOpenFlags);
    if (fd < 0 && for_write && errno == ETXTBSY) {
        return open_busy_for_update(f, real_path_of(path));
    } else if (fd < 0) {
        return open_error(errno);
    } else {
        f.real_path = path;
    }
    if (int bad = check_data_file(fd, for_write)) {
        ::close(fd);
        return bad;
    }
    f.fd = fd;
    return DOS_OK;
}

// Creates a file, or empties an existing regular file, never through a
// link: an entry of that name that is a link (dangling or not), a directory,
// a FIFO, a device or a socket is refused with error 5 and nothing is
// written anywhere. An existing file is emptied only once it is known to be
// a regular file that may be written.
int open_created(DosFile& f, int access) {
    std::string path;
    int r = resolve_for_create(f.name, path);
    if (r) return r;
    if (is_program_entry(path)) return DOS_ACCESS_DENIED;  // never emptied
    constexpr int kCreate = O_NOFOLLOW | kOpenFlags;
    // The name may come and go meanwhile: a few rounds settle it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(path.c_str(), access | O_CREAT | O_EXCL | kCreate, 0666);
        bool fresh = fd >= 0;
        if (!fresh) {
            if (errno != EEXIST) return open_error(errno, true);
            fd = ::open(path.c_str(), access | kCreate);
            if (fd < 0 && errno == ENOENT) continue;
            if (fd < 0) return open_error(errno, true);
        }
        int bad = check_data_file(fd, !fresh);
        if (!bad && !fresh && ::ftruncate(fd, 0) != 0) bad = open_error(errno, true);
        if (bad) {
            ::close(fd);
            return bad;
        }
        f.fd = fd;
        bytes_changed(f);  // emptied
        f.real_path = path;
        return DOS_OK;
    }
    return DOS_ACCESS_DENIED;
}

// Opening a file variable that is open closes it first, as DOS programs
// expect; a failure of that close is recorded like any other.
void prepare_open(DosFile& f) {
    screen_settle();
    if (is_open(f)) close_quietly(f);
    clear_open_state(f);
}

bool valid_record_size(int rs) { return rs >= 1 && rs <= 65535; }

}  // namespace

void assign(DosFile& f, std::string_view name) { f.name = std::string(name); }

namespace {
// Opens f as a record file: `open` does the opening proper and returns 0 or
// a DOS error; `state` is the access the file is open for.
template <typename Open>
void open_record_file(DosFile& f, int record_size, const char* what, FileState state, Open open) {
    prepare_open(f);
    if (!valid_record_size(record_size)) return fail(DOS_INVALID_FUNCTION, what, f);
    if (int r = open()) {
        clear_open_state(f);
        return fail(r, what, f);
    }
    f.state = state;
    f.record_size = record_size;
}
}  // namespace

void reset(DosFile& f, int record_size) {
    open_record_file(f, record_size, "open", FileState::InOut, [&] { return open_existing(f, true); });
}

void reset_read_only(DosFile& f, int record_size) {
    open_record_file(f, record_size, "open", FileState::Input, [&] { return open_existing(f, false); });
}

void rewrite(DosFile& f, int record_size) {
    open_record_file(f, record_size, "create", FileState::InOut, [&] { return open_created(f, O_RDWR); });
    if (is_open(f)) f.behind_ok = may_write_behind(f);
}

// ---------------------------------------------------------------------------
// Record files
// ---------------------------------------------------------------------------

namespace {
// Returns a DOS error when f is not an open record file.
int check_record_file(const DosFile& f) {
    if (!is_open(f)) return DOS_FILE_NOT_OPEN;
    if (f.text) return DOS_INVALID_FUNCTION;
    return DOS_OK;
}
}  // namespace

void dosfile_detail::seek_any(DosFile& f, int32_t pos) {
    if (int r = check_record_file(f)) return fail(r, "seek", f);
    int64_t at = pos < 0 ? kPositionLimit : std::min(int64_t{pos} * f.record_size, kPositionLimit);
    if (read_ahead_file(f)) {
        f.pos = at;
        f.pos_held = true;
        return;
    }
    if (::lseek(active_fd(f), at, SEEK_SET) < 0) fail(dos_error_from_errno(errno), "seek", f);
}

uint16_t dosfile_detail::block_read_any(DosFile& f, void* buffer, uint16_t count) {
    screen_settle();
    if (int r = check_record_file(f)) {
        fail(r, "read", f);
        return 0;
    }
    if (!flush_or_fail(f)) return 0;
    int64_t at = current_position(f);
    if (at < 0) {
        fail(dos_error_from_errno(errno), "read", f);
        return 0;
    }
    size_t want = below_limit(at, static_cast<size_t>(count) * f.record_size);
    int err = 0;
    size_t got = 0;
    if (want == 0) {
        // Nothing to move (at or past the position limit).
    } else if (read_ahead_file(f)) {
        got = read_through_ahead(f, static_cast<uint8_t*>(buffer), want, at, err);
        f.pos = at + static_cast<int64_t>(got);
        f.pos_held = true;
    } else {
        got = read_all(active_fd(f), static_cast<uint8_t*>(buffer), want, err);
    }
    auto records = static_cast<uint16_t>(got / f.record_size);
    if (err) fail(dos_error_from_errno(err), "read", f);
    return records;
}

uint16_t block_write(DosFile& f, const void* buffer, uint16_t count) {
    screen_settle();
    if (int r = check_record_file(f)) {
        fail(r, "write", f);
        return 0;
    }
    if (f.state == FileState::Input) {
        fail(DOS_ACCESS_DENIED, "write", f);
        return 0;
    }
    int64_t at = current_position(f);
    if (at < 0) {
        fail(dos_error_from_errno(errno), "write", f);
        return 0;
    }
    // Only whole records below the position limit are written; at or past
    // it the count is short, as on a full disk.
    auto size = static_cast<size_t>(f.record_size);
    count = static_cast<uint16_t>(std::min<size_t>(count, below_limit(at, size_t{count} * size) / size));
    size_t want = size_t{count} * size;
    const auto* p = static_cast<const uint8_t*>(buffer);
    if (f.behind_ok && want > 0 && want <= kBehindSize / 2) {
        if (hold_write(f, at, want)) {
            bytes_changed(f);
            if (f.behind.empty()) f.behind_at = at;
            f.behind.insert(f.behind.end(), p, p + want);
            f.pos = at + static_cast<int64_t>(want);
            f.pos_held = true;
            // Bytes already reported as written that cannot be stored are
            // an error, not a short count.
            if (f.behind.size() >= kBehindSize && !flush_or_fail(f)) return 0;
            return count;
        }
        f.behind_ok = false;  // no room to reserve: write straight from now on
    }
    if (want == 0) return 0;
    if (f.behind_lost) {  // the file is already short of bytes reported written
        fail(DOS_DISK_WRITE_ERROR, "write", f);
        return 0;
    }
    if (!flush_or_fail(f)) return 0;
    int err = sync_position(f);
    if (err) {
        fail(dos_error_from_errno(err), "write", f);
        return 0;
    }
    bytes_changed(f);
    if (!f.shadow_base.empty()) {
        // A busy file: every write goes to the complete copy; a write the
        // copy cannot take whole discards it, and the file stays as it was.
        if (f.shadow_lost) return 0;
        if (!f.shadow_filled && !start_shadow(f, err)) {
            f.shadow_lost = true;
            return 0;
        }
        if (write_all(f.shadow_fd, p, want, err) != want) {
            drop_shadow(f);
            f.shadow_lost = true;
            return 0;
        }
        return count;
    }
    size_t put = write_all(f.fd, p, want, err);
    auto records = static_cast<uint16_t>(put / f.record_size);
    if (err && !disk_full(err)) fail(dos_error_from_errno(err, true), "write", f);
    return records;
}

int32_t file_size(DosFile& f) {
    if (int r = check_record_file(f)) {
        fail(r, "size of", f);
        return 0;
    }
    if (!flush_or_fail(f)) return 0;
    struct stat st;
    if (::fstat(active_fd(f), &st) != 0) {
        fail(dos_error_from_errno(errno), "size of", f);
        return 0;
    }
    // Only the bytes below the position limit count; 2^31 of them in
    // records of 1 byte is one more than a long integer holds.
    int64_t records = std::min(int64_t{st.st_size}, kPositionLimit) / f.record_size;
    return static_cast<int32_t>(std::min<int64_t>(records, INT32_MAX));
}

// ---------------------------------------------------------------------------
// Text files
// ---------------------------------------------------------------------------

void text_reset(DosFile& f) {
    prepare_open(f);
    int r = open_existing(f, false);
    if (r) {
        clear_open_state(f);
        return fail(r, "open", f);
    }
    f.state = FileState::Input;
    f.text = true;
}

void text_rewrite(DosFile& f) {
    prepare_open(f);
    int r = open_created(f, O_WRONLY);
    if (r) {
        clear_open_state(f);
        return fail(r, "create", f);
    }
    f.state = FileState::Output;
    f.text = true;
}

namespace {
constexpr int kEnd = -1;    // the physical end of the file
constexpr int kError = -2;  // a read error; errno tells which

// The next byte of a text file being read, without taking it.
int peek_byte(DosFile& f) {
    if (f.buf_pos < f.buf_len) return f.buffer[f.buf_pos];
    for (;;) {
        ssize_t r = ::read(f.fd, f.buffer, sizeof f.buffer);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return kError;
        f.buf_pos = 0;
        f.buf_len = static_cast<int>(r);
        return r == 0 ? kEnd : f.buffer[0];
    }
}

int check_text(const DosFile& f, FileState want) {
    if (!is_open(f)) return DOS_FILE_NOT_OPEN;
    if (!f.text || f.state != want)
        return want == FileState::Input ? DOS_NOT_OPEN_FOR_INPUT : DOS_NOT_OPEN_FOR_OUTPUT;
    return DOS_OK;
}

// Writes out the text buffer. Returns a DOS error: 101 when fewer bytes were
// stored than asked. The buffer is emptied either way.
int flush_text(DosFile& f) {
    bytes_changed(f);
    if (f.buf_len == 0) return DOS_OK;
    int err;
    size_t put = write_all(f.fd, f.buffer, static_cast<size_t>(f.buf_len), err);
    bool whole = put == static_cast<size_t>(f.buf_len);
    f.buf_len = 0;
    if (whole) return DOS_OK;
    if (err == 0 || disk_full(err)) return DOS_DISK_WRITE_ERROR;
    return dos_error_from_errno(err, true);
}
}  // namespace

int read_line(DosFile& f, uint8_t* buffer, int capacity) {
    if (int r = check_text(f, FileState::Input)) {
        fail(r, "read", f);
        return 0;
    }
    int n = 0;
    for (;;) {
        int c = peek_byte(f);
        if (c == kError) {
            fail(dos_error_from_errno(errno), "read", f);
            break;
        }
        if (c == kEnd || c == 26) {
            f.at_eof = true;
            break;
        }
        ++f.buf_pos;
        if (c == 13) {
            int next = peek_byte(f);
            if (next == 10) ++f.buf_pos;
            else if (next == kError) fail(dos_error_from_errno(errno), "read", f);
            break;
        }
        if (n < capacity) buffer[n++] = static_cast<uint8_t>(c);
    }
    return n;
}

void write_line(DosFile& f, std::string_view text) {
    if (int r = check_text(f, FileState::Output)) return fail(r, "write", f);
    auto put = [&](const char* p, size_t n) -> bool {
        while (n > 0) {
            size_t room = sizeof f.buffer - static_cast<size_t>(f.buf_len);
            size_t take = n < room ? n : room;
            std::memcpy(f.buffer + f.buf_len, p, take);
            f.buf_len += static_cast<int>(take);
            p += take;
            n -= take;
            if (f.buf_len == static_cast<int>(sizeof f.buffer)) {
                if (int r = flush_text(f)) {
                    fail(r, "write", f);
                    return false;
                }
            }
        }
        return true;
    };
    if (put(text.data(), text.size())) put("\r\n", 2);
}

bool eof(DosFile& f) {
    if (!is_open(f)) {
        fail(DOS_FILE_NOT_OPEN, "read", f);
        return true;
    }
    if (!f.text) {
        struct stat st;
        if (!flush_or_fail(f)) return true;
        if (int err = sync_position(f)) {
            fail(dos_error_from_errno(err), "read", f);
            return true;
        }
        off_t pos = ::lseek(active_fd(f), 0, SEEK_CUR);
        if (pos < 0 || ::fstat(active_fd(f), &st) != 0) {
            fail(dos_error_from_errno(errno), "read", f);
            return true;
        }
        return pos >= std::min(int64_t{st.st_size}, kPositionLimit);
    }
    if (f.state != FileState::Input) {
        fail(DOS_NOT_OPEN_FOR_INPUT, "read", f);
        return true;
    }
    if (f.at_eof) return true;
    int c = peek_byte(f);
    if (c == kError) {
        fail(dos_error_from_errno(errno), "read", f);
        return true;
    }
    if (c == kEnd || c == 26) f.at_eof = true;
    return f.at_eof;
}

// ---------------------------------------------------------------------------
// Close, erase, rename
// ---------------------------------------------------------------------------

namespace {
// Closes f and returns a DOS error with the operation it belongs to.
int close_file(DosFile& f, const char*& op) {
    int code = DOS_OK;
    op = "close";
    if (f.text && f.state == FileState::Output) {
        code = flush_text(f);
        if (code) op = "write";
    }
    if (flush_behind(f) != 0 || f.behind_lost) {
        code = DOS_DISK_WRITE_ERROR;
        op = "write";
    }
    if (f.fd >= 0) release_reserve(f);
    if (f.shadow_filled) {
        int c = commit_shadow(f);
        if (!code) code = c;
    } else if (f.stamp_set && f.state != FileState::Input) {
        timespec times[2] = {{0, UTIME_OMIT}, f.stamp};
        (void)::futimens(f.fd, times);
    }
    drop_shadow(f);  // a copy never written to: nothing to replace
    close_shadow_dir(f);
    if (f.fd >= 0 && ::close(f.fd) != 0 && !code && errno != EINTR)
        code = dos_error_from_errno(errno, true);
    clear_open_state(f);
    return code;
}

void close_quietly(DosFile& f) {
    const char* op;
    int code = close_file(f, op);
    fail(code, op, f);
}
}  // namespace

void close(DosFile& f) {
    if (!is_open(f)) return fail(DOS_FILE_NOT_OPEN, "close", f);
    const char* op;
    int code = close_file(f, op);
    fail(code, op, f);
}

namespace {
// Whether the entry at `path` is a file to DOS for erasing and renaming: a
// regular file, or a symbolic link, which is a file of its own (the entry
// itself is erased or renamed, never what it points to). `allow_directory`
// lets a directory through. Returns 0 or a DOS error; `st` is the entry's.
int check_entry(const std::string& path, bool allow_directory, struct stat& st) {
    if (::lstat(path.c_str(), &st) != 0) return dos_error_from_errno(errno);
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return DOS_OK;
    if (S_ISDIR(st.st_mode) && allow_directory) return DOS_OK;
    return DOS_ACCESS_DENIED;  // a FIFO, device or socket holds no DOS file
}
}  // namespace

void erase(DosFile& f) {
    screen_settle();
    if (is_open(f)) return fail(DOS_ACCESS_DENIED, "erase", f);
    std::string path;
    if (int r = resolve_existing(f.name, path)) return fail(r, "erase", f);
    if (is_program_entry(path)) return fail(DOS_ACCESS_DENIED, "erase", f);  // the program's own file
    struct stat st;
    if (int r = check_entry(path, false, st)) return fail(r, "erase", f);
    // The read-only rule is the entry's own: a link has no write bits to
    // lose, so a link to a read-only file is erased as a link.
    if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) return fail(DOS_ACCESS_DENIED, "erase", f);
    if (::unlink(path.c_str()) != 0) fail(dos_error_from_errno(errno, true), "erase", f);
}

namespace {
// Renames without ever replacing: the kernel's no-replace rename, or where
// the file system lacks it a hard link and unlink. Returns an errno.
int rename_no_replace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) == 0) return 0;
        err = errno;
        ::unlink(to.c_str());
        return err;
    }
    return errno;
}
}  // namespace

void rename(DosFile& f, std::string_view new_name) {
    screen_settle();
    std::string where = "rename " + f.name + " to";
    if (is_open(f)) return fail(DOS_ACCESS_DENIED, where, new_name);
    std::string from;
    if (int r = resolve_existing(f.name, from)) return fail(r, where, new_name);
    // The program's own file keeps its name; as the new name it exists, and
    // a rename never replaces.
    if (is_program_entry(from)) return fail(DOS_ACCESS_DENIED, where, new_name);
    struct stat st;
    if (int r = check_entry(from, true, st)) return fail(r, where, new_name);
    std::string to;
    int r = resolve_existing(new_name, to);
    if (r == DOS_OK) return fail(DOS_ACCESS_DENIED, where, new_name);  // any case
    if (r != DOS_FILE_NOT_FOUND) return fail(r, where, new_name);
    if (int c = resolve_for_create(new_name, to)) return fail(c, where, new_name);
    if (int err = rename_no_replace(from, to)) return fail(dos_error_from_errno(err, true), where, new_name);
    f.name = std::string(new_name);
}

// ---------------------------------------------------------------------------
// Date and time
// ---------------------------------------------------------------------------

namespace {
// The exact time behind the packed value that get_ftime returned last.
struct {
    bool valid = false;
    int32_t packed = 0;
    timespec exact{};
} last_read_time;

int32_t pack_time(time_t t) {
    struct tm tm;
    if (!::localtime_r(&t, &tm)) return (1 << 5 | 1) << 16;
    int year = tm.tm_year + 1900;
    if (year < 1980) return (1 << 5 | 1) << 16;  // 1 Jan 1980 00:00:00
    if (year > 2107) {
        year = 2107;
        tm = {};
        tm.tm_mon = 11;
        tm.tm_mday = 31;
        tm.tm_hour = 23;
        tm.tm_min = 59;
        tm.tm_sec = 58;
    }
    uint32_t date = static_cast<uint32_t>((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    uint32_t time = static_cast<uint32_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    return static_cast<int32_t>(date << 16 | time);
}

timespec unpack_time(int32_t packed) {
    auto v = static_cast<uint32_t>(packed);
    struct tm tm = {};
    tm.tm_year = static_cast<int>((v >> 25) & 0x7F) + 80;
    tm.tm_mon = static_cast<int>((v >> 21) & 0x0F) - 1;
    tm.tm_mday = static_cast<int>((v >> 16) & 0x1F);
    tm.tm_hour = static_cast<int>((v >> 11) & 0x1F);
    tm.tm_min = static_cast<int>((v >> 5) & 0x3F);
    tm.tm_sec = static_cast<int>(v & 0x1F) * 2;
    tm.tm_isdst = -1;
    return timespec{::mktime(&tm), 0};
}
}  // namespace

int32_t get_ftime(DosFile& f) {
    if (!is_open(f)) {
        fail(DOS_FILE_NOT_OPEN, "get date of", f);
        return 0;
    }
    if (!flush_or_fail(f)) return 0;
    struct stat st;
    if (::fstat(active_fd(f), &st) != 0) {
        fail(dos_error_from_errno(errno), "get date of", f);
        return 0;
    }
    int32_t packed = pack_time(st.st_mtim.tv_sec);
    last_read_time.valid = true;
    last_read_time.packed = packed;
    last_read_time.exact = st.st_mtim;
    return packed;
}

void commit_file(DosFile& f) {
    if (!is_open(f)) return fail(DOS_FILE_NOT_OPEN, "commit", f);
    if (f.text && f.state == FileState::Output) {
        if (int r = flush_text(f)) return fail(r, "write", f);
    }
    if (!flush_or_fail(f)) return;
    if (::fsync(active_fd(f)) != 0) fail(dos_error_from_errno(errno, true), "commit", f);
}

void set_ftime(DosFile& f, int32_t packed) {
    if (!is_open(f)) return fail(DOS_FILE_NOT_OPEN, "set date of", f);
    timespec t = (last_read_time.valid && last_read_time.packed == packed) ? last_read_time.exact
                                                                          : unpack_time(packed);
    if (t.tv_sec == static_cast<time_t>(-1)) return fail(DOS_INVALID_FUNCTION, "set date of", f);
    if (f.text && f.state == FileState::Output) {
        // Text still buffered would be written after the stamp.
        if (int r = flush_text(f)) return fail(r, "write", f);
    }
    if (!flush_or_fail(f)) return;
    timespec times[2] = {{0, UTIME_OMIT}, t};
    if (::futimens(active_fd(f), times) != 0)
        return fail(dos_error_from_errno(errno, true), "set date of", f);
    f.stamp_set = true;
    f.stamp = t;
}

int io_result() {
    int r = last_result;
    last_result = DOS_OK;
    return r;
}

void set_io_checks(bool on) { checks_on = on; }
bool io_checks() { return checks_on; }

void discard_shadow_copies() {
    for (auto& s : shadow_slots) {
        if (!s.used) continue;
        if (s.named) ::unlinkat(s.dir_fd, s.name, 0);
        s.named = 0;
        s.used = 0;
    }
}

void remove_stale_shadow(const std::string& path) {
    if (path.empty()) return;
    std::string dir, base;
    split_unix_path(real_path_of(path), dir, base);
    int dir_fd = ::open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return;
    remove_stale_copies(dir_fd, base);
    ::close(dir_fd);
}

void remove_stale_program_copies() {
    if (const ProgramFile* self = program_file()) remove_stale_copies(self->dir_fd, self->base);
}

// ---------------------------------------------------------------------------
// Files a program creates for itself, and permission bits
// ---------------------------------------------------------------------------

namespace {
constexpr char kNewNameDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kNewNameBase = sizeof kNewNameDigits - 1;

// The n-th name rewrite_new tries: STEM.$ and n in two base-36 digits.
std::string new_name(std::string_view stem, int n) {
    std::string name(stem);
    name += ".$";
    name += kNewNameDigits[n / kNewNameBase];
    name += kNewNameDigits[n % kNewNameBase];
    return name;
}

// Creates f under the first free name. Returns 0 or a DOS error; f.name is
// the name created or the last one tried.
int open_new(DosFile& f, std::string_view stem) {
    f.made_new = false;
    for (int n = 0; n < kNewNameBase * kNewNameBase; ++n) {
        f.name = new_name(stem, n);
        std::string path;
        int r = resolve_existing(f.name, path);
        if (r == DOS_OK) continue;  // a file of this name, in some case
        if (r != DOS_FILE_NOT_FOUND) return r;
        if ((r = resolve_for_create(f.name, path))) return r;
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;  // taken since the lookup
        if (fd < 0) return dos_error_from_errno(errno, true);
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            // Not knowing which file it is, the program may not erase it
            // later: the empty file stays.
            int err = errno;
            ::close(fd);
            return dos_error_from_errno(err);
        }
        f.fd = fd;
        f.real_path = path;
        f.made_new = true;
        f.made_dev = st.st_dev;
        f.made_ino = st.st_ino;
        return DOS_OK;
    }
    return DOS_ACCESS_DENIED;  // every name is taken
}
}  // namespace

void rewrite_new(DosFile& f, std::string_view stem, int record_size) {
    open_record_file(f, record_size, "create", FileState::InOut, [&] { return open_new(f, stem); });
    if (is_open(f)) f.behind_ok = may_write_behind(f);
}

void erase_new(DosFile& f) {
    if (is_open(f)) return fail(DOS_ACCESS_DENIED, "erase", f);
    std::string path;
    if (int r = resolve_existing(f.name, path)) return fail(r, "erase", f);
    struct stat st;
    if (!f.made_new || ::lstat(path.c_str(), &st) != 0 || st.st_dev != f.made_dev || st.st_ino != f.made_ino)
        return fail(DOS_ACCESS_DENIED, "erase", f);  // not the file this program made
    if (::unlink(path.c_str()) != 0) return fail(dos_error_from_errno(errno, true), "erase", f);
    f.made_new = false;
}

void commit_name(DosFile& f) {
    std::string path, dir, base;
    if (int r = resolve_existing(f.name, path)) return fail(r, "commit", f);
    split_unix_path(path, dir, base);
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return fail(dos_error_from_errno(errno), "commit", f);
    int err = ::fsync(dfd) == 0 ? 0 : errno;
    ::close(dfd);
    // File systems that cannot flush a directory have nothing to flush.
    if (err && err != EINVAL && err != EROFS) fail(dos_error_from_errno(err, true), "commit", f);
}

uint16_t get_fmode(DosFile& f) {
    struct stat st;
    if (is_open(f)) {
        if (::fstat(active_fd(f), &st) != 0) {
            fail(dos_error_from_errno(errno), "get mode of", f);
            return 0;
        }
    } else {
        std::string path;
        if (int r = resolve_existing(f.name, path)) {
            fail(r, "get mode of", f);
            return 0;
        }
        if (::stat(path.c_str(), &st) != 0) {
            fail(dos_error_from_errno(errno), "get mode of", f);
            return 0;
        }
    }
    return static_cast<uint16_t>(st.st_mode & 0777);
}

void set_fmode(DosFile& f, uint16_t mode) {
    if (!is_open(f)) return fail(DOS_FILE_NOT_OPEN, "set mode of", f);
    if (::fchmod(active_fd(f), static_cast<mode_t>(mode & 0777)) != 0)
        fail(dos_error_from_errno(errno, true), "set mode of", f);
}

}  // namespace pc

// ---------------------------------------------------------------------------
// The standard input and output as text files
// ---------------------------------------------------------------------------

namespace pc {

namespace {
// f reads or writes a duplicate of `standard`, so that its close closes
// the duplicate only.
void open_standard(DosFile& f, int standard, FileState state, const char* name) {
    prepare_open(f);
    f.name = name;
    int fd = ::fcntl(standard, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
        int code = errno == EBADF ? DOS_INVALID_HANDLE : dos_error_from_errno(errno);
        return fail(code, state == FileState::Input ? "open" : "create", f);
    }
    f.fd = fd;
    f.state = state;
    f.text = true;
}
}  // namespace

void text_reset_standard(DosFile& f) { open_standard(f, 0, FileState::Input, "standard input"); }
void text_rewrite_standard(DosFile& f) { open_standard(f, 1, FileState::Output, "standard output"); }

}  // namespace pc
