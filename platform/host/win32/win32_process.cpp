// The host's process on Windows: the executable by GetModuleFileNameW. Its
// paths are written with '/' between the parts, as the platform splits them.
#include <windows.h>

#include <cstdlib>

#include "host/host_process.h"
#include "win32_syscalls.h"
#include "win32_text.h"

// The C runtime's own splitting of the command line in UTF-16 (msvcrt's
// export behind wmain's arguments), and the start-up's wildcard setting.
extern "C" {
struct MsvcrtStartupInfo {
    int newmode;
};
int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expand_wildcards, MsvcrtStartupInfo* info);
extern int _dowildcard;
}

namespace host {

namespace {

// The full path of `name`; none when the system cannot give it.
std::optional<std::string> full_path(const std::wstring& name) {
    wchar_t buf[MAX_PATH * 4];
    DWORD n = sys.GetFullPathNameW(name.c_str(), static_cast<DWORD>(std::size(buf)), buf, nullptr);
    if (n == 0 || n >= std::size(buf)) return std::nullopt;
    return platform_path(std::wstring_view(buf, n));
}

}  // namespace

// The running image cannot be replaced while it runs, only moved: its path
// names it until the self-update moves it, and the identity taken at the
// start stays on the file (runtime.cpp).
std::optional<std::string> running_executable() { return own_path(); }

// The entry is the one at the full path of `exe`, split at its last '/'.
Fault locate_executable(const std::string& exe, const FileInfo&, Handle& dir, std::string& base, std::string& path) {
    std::optional<std::string> full = exe.empty() ? std::nullopt : full_path(wide(exe));
    if (!full) return Fault::NotFound;
    path = *full;
    size_t slash = path.rfind('/');
    base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (base.empty()) return Fault::NotFound;
    return open_directory(path.substr(0, path.size() - base.size()), dir);
}

std::optional<std::string> own_path() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = sys.GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return std::nullopt;
        if (n < buf.size()) {
            buf.resize(n);
            return platform_path(buf);
        }
        buf.resize(buf.size() * 2);
    }
}

// Windows has no set-id programs: the environment is the program's own.
const char* trusted_environment(const char* name) { return std::getenv(name); }

std::vector<std::string> program_arguments(int argc, char** argv) {
    int wargc = 0;
    wchar_t** wargv = nullptr;
    wchar_t** wenv = nullptr;
    MsvcrtStartupInfo info{0};
    std::vector<std::string> args;
    if (__wgetmainargs(&wargc, &wargv, &wenv, _dowildcard, &info) == 0 && wargv && wargc == argc) {
        for (int i = 0; i < wargc; ++i) args.push_back(narrow(wargv[i] ? wargv[i] : L""));
        return args;
    }
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return args;
}

// No dialog box for a drive without a medium or a failing disk: the call
// fails and the program reports it.
void prepare_process() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

// A write to a closed pipe fails on Windows without a signal.
void ignore_broken_pipe() {}

bool slash_question_is_help() { return true; }

// A file's handle is never one of the standard handles' own: opening a
// file cannot take their place, closed or not.
void hold_standard_handles() {}

}  // namespace host
