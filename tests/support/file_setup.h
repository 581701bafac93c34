// Setting up and looking at files in tests the same way on every host:
// names in UTF-8, read-only files and the permissions new files get, removal
// of a tree, a file put in another's place, modification times to the host's
// step, and the space a file takes. POSIX calls on Linux, Win32 ones on
// Windows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace testfiles {

// The path a UTF-8 name stands for (a narrow name on Windows would be read
// in the ANSI code page).
inline std::filesystem::path utf8_path(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

inline std::string utf8_name(const std::filesystem::path& p) {
    std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// The names of the entries of `dir` in UTF-8, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(utf8_name(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

// Gives the file the permission bits `mode`: chmod on POSIX; on Windows a
// mode without write bits is the read-only attribute, any other clears it.
inline bool set_mode(const std::filesystem::path& p, unsigned mode) {
    std::error_code ec;
    std::filesystem::permissions(p, static_cast<std::filesystem::perms>(mode), ec);
    return !ec;
}

// The permission bits as the host's stat reports them: on Windows 0444 for
// a read-only file and 0666 for any other.
inline unsigned mode_of(const std::filesystem::path& p) {
    return static_cast<unsigned>(std::filesystem::status(p).permissions()) & 0777;
}

// The mode of a file created under DefaultFileMode.
#ifdef _WIN32
inline constexpr unsigned kDefaultFileMode = 0666;
#else
inline constexpr unsigned kDefaultFileMode = 0644;
#endif

// While it lives, new files get the usual default permissions (umask 022
// on POSIX; Windows has no mask).
class DefaultFileMode {
public:
#ifdef _WIN32
    DefaultFileMode() {}  // user-provided: a scope guard, not an unused variable
#else
    DefaultFileMode() : saved_(::umask(022)) {}
    ~DefaultFileMode() { ::umask(saved_); }

private:
    mode_t saved_;
#endif
};

// Removes a test's directory with all it holds, read-only entries too:
// Windows will not delete a file with the read-only attribute, POSIX a file
// in a directory without write permission; both are given their owner's
// rights back first (links are left as they are).
inline void remove_tree(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(dir, ec))) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (fs::is_symlink(it->symlink_status(ec))) continue;
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(dir, ec);
}

// Puts the file `from` in the place of `to`, as another run's update does:
// renamed over it on POSIX; on Windows, which renames nothing over a file
// held open, `to` is moved aside (to its name + ".old") first.
inline bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
#ifdef _WIN32
    std::filesystem::path aside = to;
    aside += ".old";
    std::filesystem::rename(to, aside, ec);
    if (ec) return false;
#endif
    std::filesystem::rename(from, to, ec);
    return !ec;
}

// A modification time: seconds since 1970-01-01 00:00 UTC and nanoseconds.
// The host keeps it in steps of kTimeStepNs nanoseconds.
struct Stamp {
    int64_t seconds = 0;
    int32_t nanoseconds = 0;
    bool operator==(const Stamp&) const = default;
};
#ifdef _WIN32
inline constexpr int32_t kTimeStepNs = 100;
inline constexpr int64_t kEpochTicks = 116444736000000000LL;  // 1601 to 1970 in 100 ns
#else
inline constexpr int32_t kTimeStepNs = 1;
#endif

inline bool set_modified(const std::filesystem::path& p, Stamp t) {
#ifdef _WIN32
    HANDLE h = CreateFileW(p.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    int64_t ticks = t.seconds * 10000000 + t.nanoseconds / 100 + kEpochTicks;
    FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32)};
    bool ok = SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
    return ok;
#else
    timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(t.seconds), t.nanoseconds}};
    return ::utimensat(AT_FDCWD, p.c_str(), times, 0) == 0;
#endif
}

// The file's modification time; {-1, -1} when it cannot be read.
inline Stamp modified(const std::filesystem::path& p) {
#ifdef _WIN32
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &data)) return {-1, -1};
    int64_t ticks =
        (static_cast<int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime) -
        kEpochTicks;
    return {ticks / 10000000, static_cast<int32_t>(ticks % 10000000 * 100)};
#else
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return {-1, -1};
    return {st.st_mtim.tv_sec, static_cast<int32_t>(st.st_mtim.tv_nsec)};
#endif
}

// The disk space the file takes, in bytes; -1 when it cannot be told.
inline int64_t allocated_bytes(const std::filesystem::path& p) {
#ifdef _WIN32
    DWORD high = 0;
    DWORD low = GetCompressedFileSizeW(p.c_str(), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return -1;
    return static_cast<int64_t>(static_cast<uint64_t>(high) << 32 | low);
#else
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_blocks) * 512;
#endif
}

}  // namespace testfiles
