// Replacement copies on Windows.
//
// The copy is created new in the file's directory under a unique name
// ".NAME.new.XXXXXX", opened without sharing writes or deletion, so that no
// other run's clean-up can remove it while this run holds it. The commit
// flushes it and renames it over the file, in one step: with POSIX
// semantics where the system has them (Windows 10 on NTFS), else the plain
// replacing rename. A running program's image may refuse both (Wine's
// always does; Windows 7 and 8 have no POSIX semantics): then the image is
// moved aside to a unique name ".NAME.old.XXXXXX" first and the copy moved into
// its place: for that moment no file has the name, and another run's
// update waits it out. The image left aside is removed at once where
// Windows allows it, otherwise by the clean-up at the next start.
//
// The copies live in a fixed table, so that a stop from any thread (the
// console control handler's) can remove them.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <string_view>
#include <vector>

#include "host/host_replacement.h"
#include "win32_fault.h"
#include "win32_files.h"
#include "win32_syscalls.h"
#include "win32_text.h"

namespace host {

namespace {

constexpr int kSlots = 16;
constexpr size_t kPathMax = 4 * MAX_PATH;
struct Slot {
    std::atomic<bool> used{false};
    std::atomic<bool> named{false};  // `path` and `copy` are the copy's
    HANDLE copy = INVALID_HANDLE_VALUE;
    wchar_t path[kPathMax];
};
Slot slots[kSlots];

int take_slot() {
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (slots[i].used.compare_exchange_strong(expected, true)) {
            slots[i].named = false;
            return i;
        }
    }
    return -1;
}

void release_slot(int slot) {
    if (slot < 0) return;
    slots[slot].named = false;
    slots[slot].copy = INVALID_HANDLE_VALUE;
    slots[slot].used = false;
}

// Tries at replacing a file that other runs are replacing too, and the pause
// between them.
constexpr int kAttempts = 200;
constexpr DWORD kRetryMs = 5;

constexpr std::wstring_view kCopyMark = L".new.";
constexpr std::wstring_view kAsideMark = L".old.";
constexpr size_t kSuffixLength = 6;
constexpr std::wstring_view kSuffixLetters = L"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// A fresh name for a copy or an image moved aside: ".base" MARK and six
// letters (capitals and digits, since names differ only in case do not
// differ here).
std::wstring unique_name(const std::wstring& base, std::wstring_view mark) {
    static uint64_t state = 0;
    if (state == 0) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        state = (static_cast<uint64_t>(now.QuadPart) ^ static_cast<uint64_t>(GetCurrentProcessId()) << 40) | 1;
    }
    std::wstring name = L"." + base + std::wstring(mark);
    for (size_t i = 0; i < kSuffixLength; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        name += kSuffixLetters[state % kSuffixLetters.size()];
    }
    return name;
}

wchar_t upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }

bool same_name(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// Whether `name` is one that a copy of `base` or its image moved aside gets.
bool is_left_name(std::wstring_view name, const std::wstring& base) {
    for (std::wstring_view mark : {kCopyMark, kAsideMark}) {
        std::wstring prefix = L"." + base + std::wstring(mark);
        if (name.size() != prefix.size() + kSuffixLength || !same_name(name.substr(0, prefix.size()), prefix)) continue;
        bool letters = true;
        for (wchar_t c : name.substr(prefix.size()))
            if (kSuffixLetters.find(upper(c)) == std::wstring_view::npos) letters = false;
        if (letters) return true;
    }
    return false;
}

// The rename information for `target`, with `flags` in its first field:
// ReplaceIfExists for FileRenameInfo, the flag word for FileRenameInfoEx.
std::vector<uint8_t> rename_info(const std::wstring& target, DWORD flags) {
    std::vector<uint8_t> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    std::memcpy(info, &flags, sizeof flags);
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, target.data(), target.size() * sizeof(wchar_t));
    return buffer;
}

// Whether `err` says the host has no such call or information class.
bool unsupported(DWORD err) {
    return err == ERROR_INVALID_PARAMETER || err == ERROR_NOT_SUPPORTED || err == ERROR_CALL_NOT_IMPLEMENTED ||
           err == ERROR_INVALID_FUNCTION;
}

// FileRenameInfoEx and its flags (Windows 10 1607 on, NTFS): a replace with
// POSIX semantics takes the name from the file there in one step, even
// while that file is open; handles to it keep reading it.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplace = 0x1, kRenamePosix = 0x2;

// Replaces `target` by the open file `h` in one step where the host can:
// true when done; false with the error otherwise, ERROR_NOT_SUPPORTED when
// the host lacks the call.
bool replace_in_one_step(HANDLE h, const std::wstring& target) {
    std::vector<uint8_t> info = rename_info(target, kRenameReplace | kRenamePosix);
    if (sys.SetFileInformationByHandle(h, kFileRenameInfoEx, info.data(), static_cast<DWORD>(info.size()))) return true;
    DWORD err = GetLastError();
    SetLastError(unsupported(err) ? ERROR_NOT_SUPPORTED : err);
    return false;
}

// Renames the open file `h` to `target`: through the handle, so that the
// copy is never without its holder, or where the host lacks that, closed
// first and moved by name. A replace is tried in one step first.
bool rename_open(HANDLE& h, const std::wstring& from, const std::wstring& target, bool replace) {
    DWORD move_flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (h == INVALID_HANDLE_VALUE) return sys.MoveFileExW(from.c_str(), target.c_str(), move_flags);
    if (replace) {
        if (replace_in_one_step(h, target)) return true;
        if (GetLastError() != ERROR_NOT_SUPPORTED && GetLastError() != ERROR_ACCESS_DENIED) return false;
    }
    std::vector<uint8_t> info = rename_info(target, replace ? TRUE : FALSE);
    if (sys.SetFileInformationByHandle(h, FileRenameInfo, info.data(), static_cast<DWORD>(info.size()))) return true;
    DWORD err = GetLastError();
    if (!unsupported(err)) {
        SetLastError(err);
        return false;
    }
    sys.CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
    return sys.MoveFileExW(from.c_str(), target.c_str(), move_flags);
}

void close_copy(Replacement& r) {
    if (r.slot >= 0 && slots[r.slot].copy != INVALID_HANDLE_VALUE) sys.CloseHandle(slots[r.slot].copy);
    if (r.slot >= 0) slots[r.slot].copy = INVALID_HANDLE_VALUE;
    r.copy = kNoHandle;
}

}  // namespace

bool reserve_replacement(Handle dir, const std::string& base, Replacement& r) {
    int slot = take_slot();
    if (slot < 0) return false;
    r = Replacement{};
    r.dir = dir;
    r.base = base;
    r.slot = slot;
    return true;
}

Fault create_replacement(Replacement& r) {
    std::optional<std::wstring> dir = directory_path(r.dir);
    if (!dir) {
        Fault f = last_fault();
        release_slot(r.slot);
        r.slot = -1;
        return f == Fault::None ? Fault::Other : f;
    }
    std::wstring base = wide(r.base);
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::wstring name = unique_name(base, kCopyMark);
        std::wstring path = *dir + name;
        if (path.size() >= kPathMax) break;
        HANDLE h = sys.CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            DWORD err = GetLastError();
            if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) continue;
            release_slot(r.slot);
            r.slot = -1;
            return fault_from_win32(err);
        }
        Slot& s = slots[r.slot];
        std::memcpy(s.path, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
        s.copy = h;
        s.named = true;
        r.copy = reinterpret_cast<Handle>(h);
        r.name = narrow(name);
        return Fault::None;
    }
    release_slot(r.slot);
    r.slot = -1;
    return Fault::Exists;
}

bool replacement_held(const Replacement& r) { return r.slot >= 0 && slots[r.slot].used && slots[r.slot].named; }

Fault fill_replacement(Replacement& r, Handle original) {
    FileInfo info;
    if (Fault f = file_info(original, info); f != Fault::None) return f;
    std::vector<uint8_t> chunk(1 << 20);
    for (int64_t at = 0; at < info.size;) {
        size_t want = static_cast<size_t>(std::min<int64_t>(info.size - at, static_cast<int64_t>(chunk.size())));
        size_t got = 0, put = 0;
        if (Fault f = read_file(original, chunk.data(), want, got, at); f != Fault::None) return f;
        if (got == 0) break;  // the file is shorter now
        if (Fault f = write_file(r.copy, chunk.data(), got, put, at); f != Fault::None) return f;
        at += static_cast<int64_t>(got);
    }
    return Fault::None;
}

Fault commit_replacement(Replacement& r, const FileTime* stamp) {
    if (!replacement_held(r)) {
        drop_replacement(r);
        return Fault::Other;
    }
    Slot& s = slots[r.slot];
    Fault result = Fault::None;
    if (stamp) result = set_modified(r.copy, *stamp);
    if (result == Fault::None) result = flush_file(r.copy);
    if (result != Fault::None) {
        drop_replacement(r);
        return result;
    }
    std::optional<std::wstring> dir = directory_path(r.dir);
    if (!dir) {
        drop_replacement(r);
        return Fault::Other;
    }
    std::wstring target = *dir + wide(r.base);
    std::wstring from(s.path);
    HANDLE h = s.copy;
    // Another run replacing the same file may stand between its two moves
    // (no file at the name, or a new one just put there): then this run
    // tries again, so that both end with a whole file and the last one's
    // stands.
    std::wstring wbase = wide(r.base);
    for (int attempt = 0;; ++attempt) {
        if (rename_open(h, from, target, true)) break;
        DWORD err = GetLastError();
        if ((err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION) || attempt == kAttempts) {
            s.copy = h;
            drop_replacement(r);
            return fault_from_win32(err);
        }
        // A running image: moved aside, then the copy into its place.
        std::wstring aside = *dir + unique_name(wbase, kAsideMark);
        if (!sys.MoveFileExW(target.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) {
            err = GetLastError();
            if (err == ERROR_FILE_NOT_FOUND || err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) {
                Sleep(kRetryMs);
                continue;
            }
            s.copy = h;
            drop_replacement(r);
            return fault_from_win32(err);
        }
        if (rename_open(h, from, target, false)) {
            sys.DeleteFileW(aside.c_str());  // refused while the image runs: the next start removes it
            break;
        }
        err = GetLastError();
        if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) {
            // Another run's file came in meanwhile: this run replaces the
            // newcomer; the image aside goes now or at the next start.
            sys.DeleteFileW(aside.c_str());
            Sleep(kRetryMs);
            continue;
        }
        sys.MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);  // the image back in place
        s.copy = h;
        drop_replacement(r);
        return fault_from_win32(err);
    }
    if (h != INVALID_HANDLE_VALUE) sys.CloseHandle(h);
    s.copy = INVALID_HANDLE_VALUE;
    release_slot(r.slot);
    r.slot = -1;
    r.copy = kNoHandle;
    r.name.clear();
    return Fault::None;
}

void drop_replacement(Replacement& r) {
    if (r.slot >= 0) {
        Slot& s = slots[r.slot];
        bool named = s.named;
        close_copy(r);
        if (named) sys.DeleteFileW(s.path);
        release_slot(r.slot);
    }
    r.slot = -1;
    r.copy = kNoHandle;
    r.name.clear();
}

void discard_replacements() {
    for (Slot& s : slots) {
        if (!s.used || !s.named) continue;
        s.named = false;
        if (s.copy != INVALID_HANDLE_VALUE) sys.CloseHandle(s.copy);
        s.copy = INVALID_HANDLE_VALUE;
        sys.DeleteFileW(s.path);
    }
}

void remove_left_replacements(Handle dir, const std::string& base) {
    std::optional<std::wstring> found = directory_path(dir);
    if (!found) return;
    const std::wstring& path = *found;
    std::wstring wbase = wide(base);
    std::vector<std::wstring> left;
    // A directory not listed leaves nothing to remove.
    (void)list_directory(narrow(path), [&](std::string_view name, Kind kind) {
        std::wstring w = wide(name);
        if (kind == Kind::Regular && is_left_name(w, wbase)) left.push_back(w);
    });
    for (const std::wstring& name : left) {
        FileInfo info;
        std::wstring full = path + name;
        if (entry_info(narrow(full), false, info) != Fault::None || info.kind != Kind::Regular || info.links != 1)
            continue;
        // A copy another run holds, or an image still running, refuses the
        // delete; it stays.
        sys.DeleteFileW(full.c_str());
    }
}

}  // namespace host
