// Text for a person on the Win32 host: a file and a pipe get UTF-8 with
// CR LF line ends, as Windows tools write text; a console gets the
// characters themselves, whatever its output code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "host/host_files.h"

namespace {

std::string u8s(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Lines with letters of code page 437 (é, Ω), one outside it (€) and a CJK
// character, each line ending in LF but one that ends in CR LF already.
const std::string TEXT = u8s(u8"été Ω\n€ 東\r\nend\n");
const std::string AS_FILE = u8s(u8"été Ω\r\n€ 東\r\nend\r\n");

std::string read_all(HANDLE h) {
    std::string out;
    char buf[256];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    return out;
}

TEST(Win32TextOutput, AFileGetsUtf8WithCrLfLineEnds) {
    wchar_t dir[MAX_PATH], name[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, dir), 0u);
    ASSERT_NE(GetTempFileNameW(dir, L"txo", 0, name), 0u);
    HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(host::write_text(reinterpret_cast<host::Handle>(h), TEXT), host::Fault::None);
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    EXPECT_EQ(read_all(h), AS_FILE);
    CloseHandle(h);
    DeleteFileW(name);
}

TEST(Win32TextOutput, APipeGetsUtf8WithCrLfLineEnds) {
    HANDLE in, out;
    ASSERT_TRUE(CreatePipe(&in, &out, nullptr, 0));
    EXPECT_EQ(host::write_text(reinterpret_cast<host::Handle>(out), TEXT), host::Fault::None);
    CloseHandle(out);
    EXPECT_EQ(read_all(in), AS_FILE);
    CloseHandle(in);
}

// The row above the console's cursor: where the last line written stands.
std::wstring row_above_cursor(HANDLE out, int width) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out, &info) || info.dwCursorPosition.Y == 0) return L"";
    std::wstring row(static_cast<size_t>(width), L' ');
    DWORD got = 0;
    COORD at{0, static_cast<SHORT>(info.dwCursorPosition.Y - 1)};
    if (!ReadConsoleOutputCharacterW(out, row.data(), static_cast<DWORD>(width), at, &got)) return L"";
    row.resize(got);
    return row;
}

TEST(Win32TextOutput, AConsoleShowsTheCharactersWhateverItsCodePage) {
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE) << "no console";
    UINT code_page = GetConsoleOutputCP();
    // Code page 437 has é and Ω but no €: bytes written in it could not
    // show the line.
    SetConsoleOutputCP(437);
    EXPECT_EQ(host::write_text(reinterpret_cast<host::Handle>(out), u8s(u8"été Ω € x\n")), host::Fault::None);
    std::wstring row = row_above_cursor(out, 9);
    SetConsoleOutputCP(code_page);
    CloseHandle(out);
    EXPECT_EQ(row, L"\u00e9t\u00e9 \u03a9 \u20ac x");
}

}  // namespace
