// The program's own path and path splitting; run_error lives with the
// machine (machine.cpp), which owns the stop.
#include "runtime.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "dosname.h"

namespace pc {

std::string program_path() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, static_cast<size_t>(n));
    // Once the file was replaced (by our own update or another run's), the
    // link names the old file as "PATH (deleted)"; the file now at PATH is
    // the program's file.
    constexpr std::string_view deleted = " (deleted)";
    struct stat st;
    if (path.size() > deleted.size() && path.ends_with(deleted) && ::stat(path.c_str(), &st) != 0) {
        std::string current = path.substr(0, path.size() - deleted.size());
        if (::stat(current.c_str(), &st) == 0) return current;
    }
    return path;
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
