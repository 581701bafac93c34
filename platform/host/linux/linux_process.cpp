// The host's process where Linux has its own ways: the running executable
// through /proc, the name it was started under from the auxiliary vector,
// the environment as a set-id program may trust it.
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string_view>

#include "host/host_process.h"
#include "host/posix/posix_syscalls.h"
#include "host/posix/posix_system.h"

namespace host {

namespace {

constexpr std::string_view kDeleted = " (deleted)";

// A path the kernel reports for a file that was replaced or removed ends in
// " (deleted)"; the name it stood under is the path without it.
std::string without_deleted_mark(const std::string& path) {
    struct stat st;
    if (path.size() > kDeleted.size() && path.ends_with(kDeleted) && sys.lstat(path.c_str(), &st) != 0)
        return path.substr(0, path.size() - kDeleted.size());
    return path;
}

}  // namespace

// The path the kernel names the running file by; none when it cannot name
// it (no /proc, or a path longer than PATH_MAX).
std::optional<std::string> kernel_path() {
    char buf[PATH_MAX];
    ssize_t n = sys.readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return std::nullopt;
    return without_deleted_mark(std::string(buf, static_cast<size_t>(n)));
}

// The name the program was started under: the file name exec was given,
// relative to the directory the program started in.
std::optional<std::string> started_name() {
    const char* name = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (!name || !*name) return std::nullopt;
    return name;
}

std::optional<std::string> running_executable() { return "/proc/self/exe"; }

const char* trusted_environment(const char* name) { return secure_getenv(name); }

}  // namespace host
