// The program's own executable and path splitting; run_error lives with the
// machine (machine.cpp), which owns the stop.
#include "runtime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "dos_errors.h"
#include "dosname.h"

namespace pc {

namespace {

ProgramFile identity;
bool identified = false;

constexpr std::string_view kDeleted = " (deleted)";

// What a symbolic link names, read once; "" when it is no link.
std::string read_link_once(const std::string& link) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string target(buf, static_cast<size_t>(n));
    if (target.front() != '/') {
        std::string dir, base;
        split_unix_path(link, dir, base);
        target = dir + target;
    }
    return target;
}

std::string absolute(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

// A path the kernel reports for a file that was replaced or removed ends in
// " (deleted)"; the name it stood under is the path without it.
std::string without_deleted_mark(const std::string& path) {
    struct stat st;
    if (path.size() > kDeleted.size() && path.ends_with(kDeleted) && ::lstat(path.c_str(), &st) != 0)
        return path.substr(0, path.size() - kDeleted.size());
    return path;
}

void forget_identity() {
    if (identity.file_fd >= 0) ::close(identity.file_fd);
    if (identity.dir_fd >= 0) ::close(identity.dir_fd);
    identity = ProgramFile{};
    identified = false;
}

bool same_file(const struct stat& a, uint64_t dev, uint64_t ino) {
    return static_cast<uint64_t>(a.st_dev) == dev && static_cast<uint64_t>(a.st_ino) == ino;
}

}  // namespace

bool identify_program(const std::string& exe) {
    forget_identity();
    std::string path = read_link_once(exe);
    path = path.empty() ? absolute(exe) : without_deleted_mark(path);
    int file_fd = ::open(exe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file_fd < 0) return false;
    struct stat st;
    if (::fstat(file_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(file_fd);
        return false;
    }
    std::string dir, base;
    split_unix_path(path, dir, base);
    int dir_fd = ::open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0 || base.empty()) {
        if (dir_fd >= 0) ::close(dir_fd);
        ::close(file_fd);
        return false;
    }
    identity.path = path;
    identity.dir = dir;
    identity.base = base;
    identity.dev = static_cast<uint64_t>(st.st_dev);
    identity.ino = static_cast<uint64_t>(st.st_ino);
    identity.file_fd = file_fd;
    identity.dir_fd = dir_fd;
    identified = true;
    return true;
}

const ProgramFile* program_file() { return identified ? &identity : nullptr; }

std::string program_path() {
    if (identified) return identity.path;
    std::string path = read_link_once("/proc/self/exe");
    return path.empty() ? path : without_deleted_mark(path);
}

bool is_program_entry(const std::string& path) {
    if (!identified) return false;
    struct stat entry, current;
    if (::lstat(path.c_str(), &entry) != 0) return false;
    if (same_file(entry, identity.dev, identity.ino)) return true;
    return ::fstatat(identity.dir_fd, identity.base.c_str(), &current, AT_SYMLINK_NOFOLLOW) == 0 &&
           same_file(entry, static_cast<uint64_t>(current.st_dev), static_cast<uint64_t>(current.st_ino));
}

bool is_program_file(std::string_view name) {
    std::string path;
    return resolve_existing(name, path) == DOS_OK && is_program_entry(path);
}

// The first `max` characters of a code page 437 text, ASCII letters in upper
// case (code page 437 letters stay as they are, as DOS upper-cases names).
static std::string upper_cut(std::string_view s, size_t max) {
    std::string out(s.substr(0, max));
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

void split_path(std::string_view path, std::string& dir, std::string& name, std::string& ext) {
    // A Linux path is UTF-8; the parts are the program's code page 437, one
    // byte per character, so the cuts count characters.
    std::string dos = host_name_to_dos(path);
    std::string_view p = dos;
    auto sep = p.find_last_of("/\\");
    size_t base_at = sep == std::string_view::npos ? 0 : sep + 1;
    dir = std::string(p.substr(0, base_at));
    std::string_view base = p.substr(base_at);
    auto dot = base.rfind('.');
    if (dot == std::string_view::npos) {
        name = upper_cut(base, 8);
        ext.clear();
    } else {
        name = upper_cut(base.substr(0, dot), 8);
        ext = upper_cut(base.substr(dot), 4);
    }
}

}  // namespace pc
