// The host's process on Linux: the executable through /proc, the signals
// that would otherwise end the process on a failing write.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <string_view>

#include "host_process.h"

namespace host {

namespace {

constexpr std::string_view kDeleted = " (deleted)";

// What a symbolic link names, read once; "" when it is no link.
std::string read_link_once(const std::string& link) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string target(buf, static_cast<size_t>(n));
    if (target.front() != '/') target = link.substr(0, link.rfind('/') + 1) + target;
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

}  // namespace

std::string running_executable() { return "/proc/self/exe"; }

std::string executable_path(const std::string& exe) {
    std::string path = read_link_once(exe);
    return path.empty() ? absolute(exe) : without_deleted_mark(path);
}

std::string own_path() {
    std::string path = read_link_once(running_executable());
    return path.empty() ? path : without_deleted_mark(path);
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return args;
}

void prepare_process() { std::signal(SIGXFSZ, SIG_IGN); }

void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

bool slash_question_is_help() { return false; }

}  // namespace host
