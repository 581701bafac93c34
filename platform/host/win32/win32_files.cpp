// The host's files on Windows, through the Win32 file API.
//
// Names are UTF-8 here and UTF-16 in the API (win32_text.h); '/' and '\'
// both separate. The file system's own case-insensitive lookup finds an
// entry however the name is spelled. A file's identity is its volume serial
// number and file index; its permission bits come from the read-only
// attribute (0444 with it, 0666 without; directories 0777). Handles are
// opened sharing reading, writing and deletion, as DOS shares files
// between programs, and are never inherited.
#include <windows.h>

#include <cstdio>

#include "host/host_files.h"
#include "win32_fault.h"
#include "win32_files.h"
#include "win32_syscalls.h"
#include "win32_text.h"

namespace host {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// 100-nanosecond ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochTicks = 116444736000000000LL;

HANDLE h_of(Handle h) { return reinterpret_cast<HANDLE>(h); }
Handle handle_of(HANDLE h) { return reinterpret_cast<Handle>(h); }

FileTime from_filetime(const FILETIME& ft) {
    int64_t ticks = (static_cast<int64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) - kEpochTicks;
    int64_t seconds = ticks >= 0 ? ticks / 10000000 : -((-ticks + 9999999) / 10000000);
    return FileTime{seconds, static_cast<int32_t>((ticks - seconds * 10000000) * 100)};
}

Kind kind_of(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Kind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Kind::Directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return Kind::Other;
    return Kind::Regular;
}

uint32_t mode_of(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return 0777;
    return (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
}

void fill_info(const BY_HANDLE_FILE_INFORMATION& bh, FileInfo& info) {
    info.kind = kind_of(bh.dwFileAttributes);
    info.mode = mode_of(bh.dwFileAttributes);
    info.size = static_cast<int64_t>(static_cast<uint64_t>(bh.nFileSizeHigh) << 32 | bh.nFileSizeLow);
    info.device = bh.dwVolumeSerialNumber;
    info.inode = static_cast<uint64_t>(bh.nFileIndexHigh) << 32 | bh.nFileIndexLow;
    info.links = bh.nNumberOfLinks;
    info.owned = true;
    info.modified = from_filetime(bh.ftLastWriteTime);
}

// Information of an open handle: a disk file's own, or for a console, a
// pipe or a device a file of kind Other that is only itself.
Fault handle_info(HANDLE h, FileInfo& info) {
    DWORD type = sys.GetFileType(h);
    if (type != FILE_TYPE_DISK) {
        if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return last_fault();
        info = FileInfo{};
        info.kind = Kind::Other;
        info.mode = 0666;
        info.device = UINT64_MAX;
        info.inode = reinterpret_cast<uintptr_t>(h);
        info.links = 1;
        info.owned = true;
        return Fault::None;
    }
    BY_HANDLE_FILE_INFORMATION bh;
    if (!sys.GetFileInformationByHandle(h, &bh)) return last_fault();
    fill_info(bh, info);
    return Fault::None;
}

DWORD desired_access(Access access) {
    switch (access) {
        case Access::Read: return GENERIC_READ;
        case Access::Write: return GENERIC_WRITE | FILE_READ_ATTRIBUTES;
        case Access::ReadWrite: return GENERIC_READ | GENERIC_WRITE;
    }
    return GENERIC_READ;
}

wchar_t upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }

// A name that Windows takes for a device in every directory: CON, PRN,
// AUX, NUL, COM1-COM9 and LPT1-LPT9, in any case, with any extension, and
// whatever the system reports of it. Only regular files hold data, so such
// a name is refused before anything is opened (a read of CON would wait
// for the console, a write to NUL would vanish).
bool device_name(const std::wstring& path) {
    size_t start = path.find_last_of(L"/\\:");
    std::wstring base = path.substr(start == std::wstring::npos ? 0 : start + 1);
    base = base.substr(0, base.find(L'.'));
    while (!base.empty() && base.back() == L' ') base.pop_back();
    for (wchar_t& c : base) c = upper(c);
    if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL") return true;
    if (base.size() == 4 && (base.rfind(L"COM", 0) == 0 || base.rfind(L"LPT", 0) == 0) && base[3] >= L'1' &&
        base[3] <= L'9')
        return true;
    DWORD attributes = sys.GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DEVICE);
}

// Moves the file position of a synchronous handle to `at` for a transfer
// there, and back afterwards.
struct PositionKeeper {
    HANDLE h;
    LARGE_INTEGER saved{};
    bool kept = false;
    PositionKeeper(HANDLE file, int64_t at) : h(file) {
        if (at < 0) return;
        LARGE_INTEGER zero{}, to{};
        to.QuadPart = at;
        kept = sys.SetFilePointerEx(h, zero, &saved, FILE_CURRENT) && sys.SetFilePointerEx(h, to, nullptr, FILE_BEGIN);
    }
    bool ok(int64_t at) const { return at < 0 || kept; }
    ~PositionKeeper() {
        if (kept) sys.SetFilePointerEx(h, saved, nullptr, FILE_BEGIN);
    }
};

// Whether `h` was opened on a link itself (a reparse point); then it is
// closed, since a link holds no DOS file.
bool closed_as_link(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION bh;
    if (!sys.GetFileInformationByHandle(h, &bh) || !(bh.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    sys.CloseHandle(h);
    return true;
}

}  // namespace

std::optional<std::wstring> directory_path(Handle dir) {
    wchar_t buf[MAX_PATH * 4];
    DWORD n = sys.GetFinalPathNameByHandleW(h_of(dir), buf, static_cast<DWORD>(std::size(buf)),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= std::size(buf)) return std::nullopt;
    std::wstring path(buf, n);
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) path = L"\\\\" + path.substr(8);
    else if (path.rfind(L"\\\\?\\", 0) == 0) path = path.substr(4);
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path;
}

Fault open_file(const std::string& path, Access access, How how, Handle& file) {
    std::wstring name = wide_path(path);
    if (device_name(name)) return Fault::NoDevice;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if (how != How::Existing) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE h = sys.CreateFileW(name.c_str(), desired_access(access), kShareAll, nullptr,
                           how == How::New ? CREATE_NEW : OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        Fault f = last_fault();
        // A directory cannot be opened as a file.
        DWORD attributes = sys.GetFileAttributesW(name.c_str());
        if (f == Fault::Denied && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return Fault::IsDirectory;
        return f;
    }
    if (how == How::ExistingEntry && closed_as_link(h)) return Fault::LinkLoop;
    file = handle_of(h);
    return Fault::None;
}

Fault open_file_in(Handle dir, const std::string& name, bool follow, Handle& file) {
    std::optional<std::wstring> base = directory_path(dir);
    if (!base) return last_fault();
    std::wstring path = *base + wide(name);
    if (device_name(path)) return Fault::NoDevice;
    HANDLE h = sys.CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           follow ? FILE_ATTRIBUTE_NORMAL : FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_fault();
    if (!follow && closed_as_link(h)) return Fault::LinkLoop;
    file = handle_of(h);
    return Fault::None;
}

Fault hold_file(const std::string& path, Handle& file, FileInfo& info) {
    Handle h = kNoHandle;
    if (Fault f = open_file(path, Access::Read, How::Existing, h); f != Fault::None) return f;
    if (Fault f = file_info(h, info); f != Fault::None) {
        (void)close_file(h);  // the fault above is the one reported
        return f;
    }
    file = h;
    return Fault::None;
}

Fault reopen_for_reading(Handle file, Handle& again) {
    HANDLE h = sys.ReOpenFile(h_of(file), GENERIC_READ, kShareAll, 0);
    if (h == INVALID_HANDLE_VALUE) return duplicate_handle(file, again);  // shared position
    again = handle_of(h);
    return Fault::None;
}

Fault duplicate_handle(Handle file, Handle& copy) {
    HANDLE h = nullptr;
    if (!sys.DuplicateHandle(GetCurrentProcess(), h_of(file), GetCurrentProcess(), &h, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return last_fault();
    copy = handle_of(h);
    return Fault::None;
}

Handle standard_handle(int which) {
    DWORD id = which == 0 ? STD_INPUT_HANDLE : which == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    HANDLE h = GetStdHandle(id);
    return h ? handle_of(h) : kNoHandle;
}

std::string_view text_line_end() { return "\r\n"; }

Fault close_file(Handle file) { return sys.CloseHandle(h_of(file)) ? Fault::None : last_fault(); }

Fault read_file(Handle file, void* buffer, size_t n, size_t& done, int64_t at) {
    done = 0;
    HANDLE h = h_of(file);
    PositionKeeper keep(h, at);
    if (!keep.ok(at)) return last_fault();
    auto* p = static_cast<uint8_t*>(buffer);
    while (done < n) {
        DWORD want = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30)), got = 0;
        if (!sys.ReadFile(h, p + done, want, &got, nullptr)) {
            DWORD err = GetLastError();
            if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) break;  // the end
            return fault_from_win32(err);
        }
        if (got == 0) break;
        done += got;
    }
    return Fault::None;
}

Fault read_some(Handle file, void* buffer, size_t n, size_t& done) {
    done = 0;
    DWORD got = 0;
    if (!sys.ReadFile(h_of(file), buffer, static_cast<DWORD>(std::min<size_t>(n, 1u << 30)), &got, nullptr)) {
        DWORD err = GetLastError();
        if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return Fault::None;
        return fault_from_win32(err);
    }
    done = got;
    return Fault::None;
}

Fault write_file(Handle file, const void* buffer, size_t n, size_t& done, int64_t at) {
    done = 0;
    HANDLE h = h_of(file);
    // Text for a console is UTF-8 here and goes to it in UTF-16, whatever
    // the console's code page.
    if (at < 0 && is_console(h)) {
        Fault fault = write_console(h, std::string_view(static_cast<const char*>(buffer), n));
        if (fault == Fault::None) done = n;
        return fault;
    }
    PositionKeeper keep(h, at);
    if (!keep.ok(at)) return last_fault();
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (done < n) {
        DWORD want = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30)), put = 0;
        if (!sys.WriteFile(h, p + done, want, &put, nullptr)) {
            DWORD err = GetLastError();
            // A closed pipe is a failed write, as with the signal ignored.
            if (err == ERROR_NO_DATA) return Fault::Other;
            return fault_from_win32(err);
        }
        if (put == 0) return Fault::DiskFull;
        done += put;
    }
    return Fault::None;
}

Fault seek_file(Handle file, int64_t position) {
    LARGE_INTEGER to{};
    to.QuadPart = position;
    return sys.SetFilePointerEx(h_of(file), to, nullptr, FILE_BEGIN) ? Fault::None : last_fault();
}

Fault file_position(Handle file, int64_t& position) {
    LARGE_INTEGER zero{}, at{};
    if (!sys.SetFilePointerEx(h_of(file), zero, &at, FILE_CURRENT)) return last_fault();
    position = at.QuadPart;
    return Fault::None;
}

Fault file_info(Handle file, FileInfo& info) { return handle_info(h_of(file), info); }

Fault flush_file(Handle file) {
    if (sys.FlushFileBuffers(h_of(file))) return Fault::None;
    // A console or a pipe has nothing on a disk to flush.
    if (sys.GetFileType(h_of(file)) != FILE_TYPE_DISK) return Fault::None;
    return last_fault();
}

Fault set_modified(Handle file, FileTime time) {
    int64_t ticks = time.seconds * 10000000 + time.nanoseconds / 100 + kEpochTicks;
    FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32)};
    return sys.SetFileTime(h_of(file), nullptr, nullptr, &ft) ? Fault::None : last_fault();
}

Fault set_permissions(Handle file, uint32_t mode) {
    FILE_BASIC_INFO basic{};
    if (!sys.GetFileInformationByHandleEx(h_of(file), FileBasicInfo, &basic, sizeof basic)) return last_fault();
    DWORD attributes = basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if ((mode & 0222) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    if (attributes == basic.FileAttributes) return Fault::None;
    FILE_BASIC_INFO change{};
    change.FileAttributes = attributes;  // zero times: left as they are
    return sys.SetFileInformationByHandle(h_of(file), FileBasicInfo, &change, sizeof change) ? Fault::None : last_fault();
}

Fault set_size(Handle file, int64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    return sys.SetFileInformationByHandle(h_of(file), FileEndOfFileInfo, &end, sizeof end) ? Fault::None : last_fault();
}

// Windows reserves no space past a file's end without growing it: the DOS
// files then write straight to the file, and a full disk shows at once.
bool reserve_space(Handle, int64_t, int64_t) { return false; }
void release_space(Handle, int64_t) {}

bool file_size_unlimited() { return true; }

Fault entry_info(const std::string& path, bool follow, FileInfo& info) {
    std::wstring name = wide_path(path);
    if (device_name(name)) {
        info = FileInfo{};
        info.kind = Kind::Other;
        return Fault::None;
    }
    // No access asked: a running program's image and a file another program
    // holds can be looked at too.
    HANDLE h = sys.CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_fault();
    Fault f = handle_info(h, info);
    sys.CloseHandle(h);
    return f;
}

Fault entry_info_in(Handle dir, const std::string& name, FileInfo& info) {
    std::optional<std::wstring> base = directory_path(dir);
    if (!base) return last_fault();
    return entry_info(narrow(*base) + name, false, info);
}

Fault may_write_entry(Handle dir, const std::string& name) {
    std::optional<std::wstring> base = directory_path(dir);
    if (!base) return last_fault();
    std::wstring path = *base + wide(name);
    HANDLE h = sys.CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_fault();
    sys.CloseHandle(h);
    return Fault::None;
}

// Whether the file at `name` (a link there itself) has no other name, so
// that its attributes go with it.
bool sole_name(const std::wstring& name) {
    HANDLE h = sys.CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION bh;
    bool sole = sys.GetFileInformationByHandle(h, &bh) && bh.nNumberOfLinks == 1;
    sys.CloseHandle(h);
    return sole;
}

Fault remove_entry(const std::string& path) {
    std::wstring name = wide_path(path);
    if (sys.DeleteFileW(name.c_str())) return Fault::None;
    Fault f = last_fault();
    DWORD attributes = sys.GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return f;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Fault::IsDirectory;
    // Windows deletes no read-only file, while an unlink ignores the mode:
    // the DOS layer applies the read-only rule itself. A file of one name
    // loses the attribute to go; one with other names keeps it for them.
    if ((attributes & FILE_ATTRIBUTE_READONLY) && sole_name(name)) {
        DWORD writable = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        if (sys.SetFileAttributesW(name.c_str(), writable ? writable : FILE_ATTRIBUTE_NORMAL)) {
            if (sys.DeleteFileW(name.c_str())) return Fault::None;
            f = last_fault();
            sys.SetFileAttributesW(name.c_str(), attributes);
        }
    }
    return f;
}

Fault rename_no_replace(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING an entry at `to` in any case stops it.
    if (sys.MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(), MOVEFILE_WRITE_THROUGH)) return Fault::None;
    return last_fault();
}

std::string real_path(const std::string& path) {
    std::wstring name = wide_path(path);
    HANDLE h = sys.CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        std::optional<std::wstring> full = directory_path(handle_of(h));
        sys.CloseHandle(h);
        if (full) {
            full->pop_back();  // the separator directory_path adds
            return platform_path(*full);
        }
    }
    wchar_t buf[MAX_PATH * 4];
    DWORD n = sys.GetFullPathNameW(name.c_str(), static_cast<DWORD>(std::size(buf)), buf, nullptr);
    return n > 0 && n < std::size(buf) ? platform_path(std::wstring_view(buf, n)) : path;
}

Fault open_directory(const std::string& path, Handle& dir) {
    std::wstring name = path.empty() ? std::wstring(L".") : wide_path(path);
    HANDLE h = sys.CreateFileW(name.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_fault();
    BY_HANDLE_FILE_INFORMATION bh;
    if (!sys.GetFileInformationByHandle(h, &bh) || !(bh.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        sys.CloseHandle(h);
        return Fault::NotDirectory;
    }
    dir = handle_of(h);
    return Fault::None;
}

// A rename made with MOVEFILE_WRITE_THROUGH is on the disk when it returns;
// Windows has no flush of a directory's entries of its own.
Fault flush_directory(Handle) { return Fault::None; }

Fault list_directory(const std::string& path, const std::function<void(std::string_view name, Kind kind)>& visit) {
    std::wstring pattern = wide_path(path);
    if (!pattern.empty() && pattern.back() != L'/' && pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    HANDLE find = sys.FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        return err == ERROR_FILE_NOT_FOUND || err == ERROR_NO_MORE_FILES ? Fault::None : fault_from_win32(err);
    }
    do {
        std::wstring_view name(found.cFileName);
        if (name == L"." || name == L"..") continue;
        visit(narrow(name), kind_of(found.dwFileAttributes));
    } while (sys.FindNextFileW(find, &found));
    sys.FindClose(find);
    return Fault::None;
}

}  // namespace host
