// The host's process on Windows: the executable by GetModuleFileNameW. Its
// paths are written with '/' between the parts, as the platform splits them.
#include <windows.h>

#include "host_process.h"
#include "win32_text.h"

namespace host {

namespace {

std::string full_path(const std::wstring& name) {
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetFullPathNameW(name.c_str(), static_cast<DWORD>(std::size(buf)), buf, nullptr);
    return n > 0 && n < std::size(buf) ? platform_path(std::wstring_view(buf, n)) : std::string();
}

}  // namespace

// The running image cannot be replaced while it runs, only moved: its path
// names it until the self-update moves it, and the identity taken at the
// start stays on the file (runtime.cpp).
std::string running_executable() { return own_path(); }

std::string executable_path(const std::string& exe) { return exe.empty() ? std::string() : full_path(wide(exe)); }

std::string own_path() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            buf.resize(n);
            return platform_path(buf);
        }
        buf.resize(buf.size() * 2);
    }
}

// No dialog box for a drive without a medium or a failing disk: the call
// fails and the program reports it.
void prepare_process() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

// A write to a closed pipe fails on Windows without a signal.
void ignore_broken_pipe() {}

// A file's handle is never one of the standard handles' own: opening a
// file cannot take their place, closed or not.
void hold_standard_handles() {}

}  // namespace host
