// Runs a Windows console program under Wine for CTest: the program starts
// with CREATE_NO_WINDOW and the launcher's own standard handles, and the
// launcher returns its exit code. Without it a test started by CTest through
// wine can wait for a console window that never comes.
//
//   winlaunch PROGRAM [ARGUMENTS...]
#include <windows.h>

#include <cstdio>
#include <string>

#include "command_line.h"

// Wine's process start now and then fails for a moment when many programs
// start at once (error 1359, internal error; or 193, bad executable format,
// for a program that starts fine right after): such a start is tried again,
// a few times, before the launcher gives up. Any other error is final.
static bool transient_start_failure(DWORD error) {
    return error == ERROR_INTERNAL_ERROR || error == ERROR_BAD_EXE_FORMAT;
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: winlaunch PROGRAM [ARGUMENTS...]\n");
        return 125;
    }
    std::wstring line;
    for (int i = 1; i < argc; ++i) append_quoted(line, argv[i]);

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                           &pi))
            break;
        DWORD error = GetLastError();
        if (attempt < 5 && transient_start_failure(error)) {
            Sleep(200 * attempt);
            continue;
        }
        std::fprintf(stderr, "winlaunch: cannot start %ls (error %lu)\n", argv[1], error);
        return 126;
    }
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}
