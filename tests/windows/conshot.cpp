// Snapshots of a Windows console for the end-to-end tests: starts PROGRAM
// in this console and, whenever the file DUMP.req appears, writes what the
// console's active screen buffer holds to DUMP (replaced whole) and removes
// the request. At the end DUMP.exit holds PROGRAM's exit code.
//
//   conshot DUMP PROGRAM [ARGUMENTS...]
//
// DUMP: a line "cursor X Y VISIBLE", then 25 rows of 80 characters (UTF-8),
// then 25 rows of 80 attributes (four hex digits each). The colours are read
// from the buffer itself, since a console drawn on a terminal need not show
// them as they are.
#include <windows.h>

#include <cstdio>
#include <string>

#include "command_line.h"

namespace {

std::string utf8(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

bool write_whole(const std::wstring& path, const std::string& text) {
    std::wstring tmp = path + L".tmp";
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    BOOL ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
    CloseHandle(h);
    return ok && MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::string snapshot() {
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    CONSOLE_CURSOR_INFO cursor{};
    CHAR_INFO cells[80 * 25]{};
    SMALL_RECT rect{0, 0, 79, 24};
    GetConsoleScreenBufferInfo(out, &info);
    GetConsoleCursorInfo(out, &cursor);
    ReadConsoleOutputW(out, cells, COORD{80, 25}, COORD{0, 0}, &rect);
    CloseHandle(out);
    char head[64];
    std::snprintf(head, sizeof head, "cursor %d %d %d\n", info.dwCursorPosition.X, info.dwCursorPosition.Y,
                  cursor.bVisible ? 1 : 0);
    std::string text = head;
    for (int row = 0; row < 25; ++row) {
        std::wstring w;
        for (int col = 0; col < 80; ++col) w += cells[row * 80 + col].Char.UnicodeChar;
        text += utf8(w) + "\n";
    }
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04x", cells[row * 80 + col].Attributes);
            text += hex;
        }
        text += "\n";
    }
    return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: conshot DUMP PROGRAM [ARGUMENTS...]\n");
        return 125;
    }
    std::wstring dump = argv[1], request = dump + L".req";
    std::wstring line;
    for (int i = 2; i < argc; ++i) append_quoted(line, argv[i]);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "conshot: cannot start %ls (error %lu)\n", argv[2], GetLastError());
        return 126;
    }
    CloseHandle(pi.hThread);
    for (;;) {
        bool ended = WaitForSingleObject(pi.hProcess, 30) == WAIT_OBJECT_0;
        if (GetFileAttributesW(request.c_str()) != INVALID_FILE_ATTRIBUTES) {
            write_whole(dump, snapshot());
            DeleteFileW(request.c_str());
        }
        if (ended) break;
    }
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    // The console as the program left it: the buffer active now.
    write_whole(dump + L".final", snapshot());
    write_whole(dump + L".exit", std::to_string(code) + "\n");
    return static_cast<int>(code);
}
