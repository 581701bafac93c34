// The host's process on a POSIX system: the executable's entry found from
// the name the system gives it (host/linux/linux_process.cpp), the signals
// that would otherwise end the process on a failing write, the standard
// descriptors held open.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <string_view>

#include "host/host_process.h"
#include "posix_fault.h"
#include "posix_syscalls.h"
#include "posix_system.h"

namespace host {

namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows in one path
const int kDirectoryFlags = kPathOnlyFlag | O_DIRECTORY | O_CLOEXEC;

std::string absolute(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    char cwd[PATH_MAX];
    if (!sys.getcwd(cwd, sizeof cwd)) return path;  // deeper than a path reaches: kept relative
    return std::string(cwd) + "/" + path;
}

// Opens the directory `dir` ("" for `at` itself) from the directory `at`:
// in one call, or one component at a time where the path is longer than
// the system takes in one. Returns the descriptor, or -1 with errno set.
int open_directory_at(int at, const std::string& dir) {
    if (dir.empty()) return sys.openat(at, ".", kDirectoryFlags, 0);
    int fd = sys.openat(at, dir.c_str(), kDirectoryFlags, 0);
    if (fd >= 0 || errno != ENAMETOOLONG) return fd;
    fd = sys.openat(at, dir.front() == '/' ? "/" : ".", kDirectoryFlags, 0);
    for (size_t from = 0; fd >= 0 && from < dir.size();) {
        size_t end = dir.find('/', from);
        if (end == std::string::npos) end = dir.size();
        if (end > from) {
            int next = sys.openat(fd, dir.substr(from, end - from).c_str(), kDirectoryFlags, 0);
            int err = errno;
            sys.close(fd);
            errno = err;
            fd = next;
        }
        from = end + 1;
    }
    return fd;
}

// Follows the symbolic links at `name` (with `follow`) to the entry that is
// none, each link read in the directory that holds it: `dir_fd` is that
// entry's directory, `base` its name there, `path` the name that reaches it
// (relative where `name` and the links are).
Fault follow_to_entry(std::string name, bool follow, int& dir_fd, std::string& base, std::string& path) {
    int at = AT_FDCWD;
    path = name;
    for (int hop = 0;; ++hop) {
        size_t slash = name.rfind('/');
        std::string entry = name.substr(slash == std::string::npos ? 0 : slash + 1);
        if (entry.empty() || entry == "." || entry == "..") {
            if (at != AT_FDCWD) sys.close(at);
            return Fault::IsDirectory;
        }
        int dir = open_directory_at(at, name.substr(0, name.size() - entry.size()));
        int err = errno;
        if (at != AT_FDCWD) sys.close(at);
        if (dir < 0) return fault_from_errno(err);
        struct stat st;
        if (!follow || sys.fstatat(dir, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
            dir_fd = dir;
            base = entry;
            return Fault::None;
        }
        char target[PATH_MAX];
        ssize_t n = hop < kMaxLinks ? sys.readlinkat(dir, entry.c_str(), target, sizeof target) : -1;
        err = hop < kMaxLinks ? errno : ELOOP;
        if (n <= 0 || static_cast<size_t>(n) >= sizeof target) {
            sys.close(dir);
            return n < 0 ? fault_from_errno(err) : Fault::NameTooLong;
        }
        name.assign(target, static_cast<size_t>(n));
        path = name.front() == '/' ? name : path.substr(0, path.rfind('/') + 1) + name;
        at = dir;
    }
}

}  // namespace

Fault locate_executable(const std::string& exe, const FileInfo& running, Handle& dir, std::string& base,
                        std::string& path) {
    std::string name = exe;
    // The kernel's path of the running file names its entry itself, which
    // another run may have replaced since; any other name is followed and
    // must lead to the file held.
    bool by_kernel = false;
    if (exe == running_executable()) {
        std::optional<std::string> kernel = kernel_path();
        by_kernel = kernel.has_value();
        std::optional<std::string> known = by_kernel ? kernel : started_name();
        if (!known) return Fault::NotFound;
        name = *known;
    }
    int dir_fd = -1;
    if (Fault f = follow_to_entry(name, !by_kernel, dir_fd, base, path); f != Fault::None) return f;
    struct stat st;
    if (!by_kernel &&
        (sys.fstatat(dir_fd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
         static_cast<uint64_t>(st.st_dev) != running.device || static_cast<uint64_t>(st.st_ino) != running.inode)) {
        sys.close(dir_fd);
        return Fault::NotFound;
    }
    dir = dir_fd;
    path = absolute(path);
    return Fault::None;
}

std::optional<std::string> own_path() {
    if (std::optional<std::string> path = kernel_path()) return path;
    std::optional<std::string> name = started_name();
    if (!name) return std::nullopt;
    return absolute(*name);
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return args;
}

void prepare_process() { std::signal(SIGXFSZ, SIG_IGN); }

void hold_standard_handles() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (sys.fcntl(fd, F_GETFD, 0) != -1 || errno != EBADF) continue;
        // The lowest free number, which is this one: those below are open.
        int held = sys.open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY, 0);
        if (held >= 0 && held != fd) {
            sys.dup2(held, fd);
            sys.close(held);
        }
    }
}

void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

bool slash_question_is_help() { return false; }

}  // namespace host
