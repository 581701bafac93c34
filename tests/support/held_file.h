// A file as another program holds it open, and the identity of the file
// standing at a name: what a test needs to tell a file written in place
// from a new one that took its name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace testfiles {

// A file opened for reading and kept open: it goes on reading the file it
// opened whatever takes that name later. On Windows it shares reading,
// writing and deletion, as a running program's image does, so that the name
// can still be renamed over or removed.
class HeldFile {
public:
    explicit HeldFile(const std::filesystem::path& p) {
#ifdef _WIN32
        HANDLE h = CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) handle_ = h;
#else
        handle_ = ::open(p.c_str(), O_RDONLY);
#endif
    }
    ~HeldFile() { close(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool is_open() const { return handle_ != kClosed; }
    // The whole file from its start, as it is now.
    std::string contents() const {
        std::string out;
        char buf[65536];
        for (uint64_t at = 0;;) {
            size_t n = read_at(buf, sizeof buf, at);
            if (n == 0) return out;
            out.append(buf, n);
            at += n;
        }
    }
    void close() {
        if (!is_open()) return;
#ifdef _WIN32
        CloseHandle(static_cast<HANDLE>(handle_));
#else
        ::close(handle_);
#endif
        handle_ = kClosed;
    }

private:
#ifdef _WIN32
    using Native = void*;
    static inline const Native kClosed = nullptr;
#else
    using Native = int;
    static constexpr Native kClosed = -1;
#endif
    Native handle_ = kClosed;

    size_t read_at(char* buf, size_t n, uint64_t at) const {
        if (!is_open()) return 0;
#ifdef _WIN32
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        if (!ReadFile(static_cast<HANDLE>(handle_), buf, static_cast<DWORD>(n), &got, &where)) return 0;
        return got;
#else
        ssize_t got = ::pread(handle_, buf, n, static_cast<off_t>(at));
        return got > 0 ? static_cast<size_t>(got) : 0;
#endif
    }
};

// The identity of the file whose entry stands at `p` (a final symbolic link
// is the entry itself): its inode on Linux, its file index on Windows; 0
// when there is none.
inline uint64_t file_identity(const std::filesystem::path& p) {
#ifdef _WIN32
    HANDLE h = CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info;
    bool known = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    return known ? static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow : 0;
#else
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
#endif
}

}  // namespace testfiles
