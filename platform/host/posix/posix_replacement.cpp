// Replacement copies on a POSIX system.
//
// The copy is created new in the file's directory, reached through a handle
// of that directory: unnamed where the system and the file system allow it
// (host/linux/linux_replacement.cpp),
// otherwise exclusively under a unique name ".NAME.new.XXXXXX"; it is locked
// (flock) by the run that owns it before it has a name. The commit flushes
// it, gives it a unique name if it has none, renames it over the file and
// flushes the directory.
//
// The copies that have a name live in a fixed table, so that a signal
// handler can remove them with nothing but unlinkat(). A slot's name is
// filled before the slot is marked named.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "host/host_replacement.h"
#include "posix_fault.h"
#include "posix_syscalls.h"
#include "posix_system.h"

namespace host {

namespace {

int fd_of(Handle h) { return static_cast<int>(h); }

constexpr int kSlots = 16;
struct Slot {
    volatile sig_atomic_t used;
    volatile sig_atomic_t named;  // `name` is the copy's entry in `dir_fd`
    int dir_fd;
    char name[NAME_MAX + 1];
};
Slot slots[kSlots];

int take_slot(int dir_fd) {
    for (int i = 0; i < kSlots; ++i) {
        if (slots[i].used) continue;
        slots[i].named = 0;
        slots[i].dir_fd = dir_fd;
        slots[i].used = 1;
        return i;
    }
    return -1;
}

bool slot_name(int slot, const std::string& name) {
    if (slot < 0 || name.size() > NAME_MAX) return false;
    slots[slot].named = 0;
    std::memcpy(slots[slot].name, name.c_str(), name.size() + 1);
    slots[slot].named = 1;
    return true;
}

bool slot_held(int slot) { return slot >= 0 && slots[slot].used; }

void release_slot(int slot) {
    if (slot < 0) return;
    slots[slot].named = 0;
    slots[slot].used = 0;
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

// Whether `name` is one a copy of `base` gets.
bool is_copy_name(std::string_view name, const std::string& base) {
    std::string prefix = "." + base + std::string(kCopyMark);
    if (name.size() != prefix.size() + kSuffixLength || !name.starts_with(prefix)) return false;
    for (char c : name.substr(prefix.size()))
        if (kSuffixLetters.find(c) == std::string_view::npos) return false;
    return true;
}

bool same_entry(int dir_fd, const std::string& name, const struct stat& held) {
    struct stat named;
    return sys.fstatat(dir_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

// Creates an empty copy in dir_fd, locked. Returns the descriptor (and its
// name, "" while it has none), or -1 with err set.
int create_copy(int dir_fd, const std::string& base, std::string& name, int& err) {
    name.clear();
    int fd = create_unnamed_copy(dir_fd);
    if (fd >= 0) return fd;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        err = errno;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = copy_name_for(base);
        fd = sys.openat(dir_fd, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            err = errno;
            return -1;
        }
        // Locked, and still under its name: a start-up's clean-up that came
        // between the create and the lock may have removed it.
        struct stat held;
        if (sys.flock(fd, LOCK_EX | LOCK_NB) == 0 && sys.fstat(fd, &held) == 0 && same_entry(dir_fd, candidate, held)) {
            name = candidate;
            return fd;
        }
        sys.close(fd);
    }
    err = EEXIST;
    return -1;
}

// Copies the bytes [from, to) of `src` to the same offsets of `dst`.
Fault copy_range(int src, int dst, off_t from, off_t to) {
    uint8_t chunk[65536];
    while (from < to) {
        size_t want = static_cast<size_t>(std::min<off_t>(to - from, static_cast<off_t>(sizeof chunk)));
        size_t got = 0, put = 0;
        if (Fault f = read_file(src, chunk, want, got, from); f != Fault::None) return f;
        if (got == 0) return Fault::None;  // the file is shorter than it was
        if (Fault f = write_file(dst, chunk, got, put, from); f != Fault::None) return f;
        from += static_cast<off_t>(got);
    }
    return Fault::None;
}

// Copies the bytes of `src` (size `size`) to `dst`, which already has that
// length: only the data regions are written, so holes stay holes.
Fault copy_data(int src, int dst, off_t size) {
    off_t pos = 0;
    while (pos < size) {
        off_t data = sys.lseek(src, pos, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) return Fault::None;  // only a hole is left
            if (errno == EINVAL || errno == EOPNOTSUPP) return copy_range(src, dst, pos, size);
            return last_fault();
        }
        off_t hole = sys.lseek(src, data, SEEK_HOLE);
        if (hole < 0) return last_fault();
        if (Fault f = copy_range(src, dst, data, std::min(hole, size)); f != Fault::None) return f;
        pos = hole;
    }
    return Fault::None;
}

// Gives the unnamed copy a unique name in its directory. Returns 0 or an
// errno value.
int name_copy(Replacement& r) {
    if (!r.name.empty()) return 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = copy_name_for(r.base);
        if (!slot_name(r.slot, name)) return ENAMETOOLONG;
        int rc = link_unnamed_copy(fd_of(r.copy), fd_of(r.dir), name.c_str());
        if (rc == 0) {
            r.name = name;
            return 0;
        }
        slots[r.slot].named = 0;
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

}  // namespace

bool reserve_replacement(Handle dir, const std::string& base, Replacement& r) {
    r = Replacement{};
    int slot = take_slot(fd_of(dir));
    if (slot < 0) return false;
    r.dir = dir;
    r.base = base;
    r.slot = slot;
    return true;
}

Fault create_replacement(Replacement& r) {
    std::string name;
    int err = 0;
    int fd = create_copy(fd_of(r.dir), r.base, name, err);
    if (fd < 0) {
        release_slot(r.slot);
        r.slot = -1;
        return fault_from_errno(err);
    }
    if (!name.empty()) slot_name(r.slot, name);
    r.copy = fd;
    r.name = name;
    return Fault::None;
}

bool replacement_held(const Replacement& r) { return slot_held(r.slot); }

Fault fill_replacement(Replacement& r, Handle original) {
    int src = fd_of(original), dst = fd_of(r.copy);
    struct stat orig;
    if (sys.fstat(src, &orig) != 0) return last_fault();
    // The owner where we may (root updating another user's file); the
    // permission bits without set-id bits, which a rewritten file loses.
    struct stat mine;
    if (sys.fstat(dst, &mine) == 0 && (orig.st_uid != mine.st_uid || orig.st_gid != mine.st_gid))
        (void)sys.fchown(dst, orig.st_uid, orig.st_gid);  // the owner only where the system allows, as the comment says
    if (int e = copy_xattrs(src, dst)) return fault_from_errno(e);
    if (sys.fchmod(dst, orig.st_mode & 01777) != 0) return last_fault();
    if (sys.ftruncate(dst, orig.st_size) != 0) return last_fault();
    return copy_data(src, dst, orig.st_size);
}

Fault commit_replacement(Replacement& r, const FileTime* stamp) {
    if (stamp) (void)set_modified(r.copy, *stamp);  // the copy is whole without its time; the rename is what counts
    int err = sys.fsync(fd_of(r.copy)) == 0 ? name_copy(r) : errno;
    if (err) {
        drop_replacement(r);
        return fault_from_errno(err);
    }
    if (sys.renameat(fd_of(r.dir), r.name.c_str(), fd_of(r.dir), r.base.c_str()) != 0) {
        Fault f = last_fault();
        drop_replacement(r);
        return f;
    }
    r.name.clear();  // the file's own name now
    Fault result = Fault::None;
    int dfd = sys.openat(fd_of(r.dir), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dfd >= 0) {
        if (sys.fsync(dfd) != 0 && errno != EINVAL && errno != EROFS) result = last_fault();
        sys.close(dfd);
    }
    drop_replacement(r);
    return result;
}

void drop_replacement(Replacement& r) {
    if (r.copy == kNoHandle) return;
    if (!r.name.empty() && slot_held(r.slot)) sys.unlinkat(fd_of(r.dir), r.name.c_str(), 0);
    release_slot(r.slot);
    r.slot = -1;
    r.name.clear();
    sys.close(fd_of(r.copy));
    r.copy = kNoHandle;
}

void discard_replacements() {
    for (auto& s : slots) {
        if (!s.used) continue;
        if (s.named) sys.unlinkat(s.dir_fd, s.name, 0);
        s.named = 0;
        s.used = 0;
    }
}

void remove_left_replacements(Handle dir, const std::string& base) {
    int dir_fd = fd_of(dir);
    int list_fd = sys.openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (list_fd < 0) return;
    DIR* d = sys.fdopendir(list_fd);
    if (!d) {
        sys.close(list_fd);
        return;
    }
    std::vector<std::string> names;
    while (struct dirent* e = sys.readdir(d))
        if (is_copy_name(e->d_name, base)) names.emplace_back(e->d_name);
    sys.closedir(d);
    for (const std::string& name : names) {
        int fd = sys.openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
        if (fd < 0) continue;  // a symbolic link, or gone
        struct stat held;
        if (sys.fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_nlink == 1 && held.st_uid == ::geteuid() &&
            sys.flock(fd, LOCK_EX | LOCK_NB) == 0 && same_entry(dir_fd, name, held))
            sys.unlinkat(dir_fd, name.c_str(), 0);
        sys.close(fd);
    }
}

}  // namespace host
