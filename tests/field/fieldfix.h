// Scratch directories and what a user looks at in them, for the field tests:
// real links, special files and odd names, checked by what exists on disk.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "test_files.h"

namespace fieldfix {

namespace fs = std::filesystem;
using testfiles::read_file;
using testfiles::write_file;

// A fresh directory under /tmp, removed with everything in it.
class TempDir {
public:
    explicit TempDir(const char* prefix) {
        std::string tmpl = std::string("/tmp/") + prefix + "_XXXXXX";
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// One directory entry as `ls -l` and `cat` would show it; links not followed.
struct Entry {
    mode_t mode = 0;      // type and permission bits
    uid_t uid = 0;
    off_t size = 0;
    std::string target;   // of a symbolic link
    std::string bytes;    // of a regular file (up to 64 MiB)
    bool operator==(const Entry&) const = default;
};
using Listing = std::map<std::string, Entry>;

inline Entry entry(const fs::path& p) {
    Entry e;
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) return e;
    e.mode = st.st_mode;
    e.uid = st.st_uid;
    e.size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
    if (S_ISLNK(st.st_mode)) e.target = fs::read_symlink(p).string();
    if (S_ISREG(st.st_mode) && st.st_size <= (off_t{64} << 20)) e.bytes = read_file(p);
    return e;
}

// Every entry of a directory, recursively; names relative to it.
inline Listing listing(const fs::path& dir) {
    Listing l;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it)
        l[it->path().lexically_relative(dir).string()] = entry(it->path());
    return l;
}

inline bool exists_entry(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// The names of a listing, for failure messages.
inline std::string names(const Listing& l) {
    std::string s;
    for (const auto& [n, e] : l) s += (s.empty() ? "" : " ") + n;
    return s;
}

// A name is well-formed UTF-8 (no overlong forms, no surrogates).
inline bool valid_utf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        char32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

// Every name in the listing is valid UTF-8 (a code page 437 byte such as
// 0x82 for é, written raw, is not).
inline testing::AssertionResult names_are_utf8(const Listing& l) {
    for (const auto& [n, e] : l)
        if (!valid_utf8(n))
            return testing::AssertionFailure() << "a name on disk is not valid UTF-8: " << testing::PrintToString(n);
    return testing::AssertionSuccess();
}

inline int run_shell(const std::string& cmd) {
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

}  // namespace fieldfix
