/*
 * Converts text between UTF-8 and UTF-16 with two calls of the Win32 converter: the first, given
 * no buffer, returns the length, and the second fills a string of that size.
 */
#include "win32_text.h"

#include <windows.h>

namespace host {

std::wstring wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string platform_path(std::wstring_view utf16) {
    std::string path = narrow(utf16);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

std::wstring wide_path(std::string_view utf8) {
    std::wstring path = wide(utf8);
    // OR with 0x20 folds an ASCII capital to lower case, so "C:" and "c:" both gain the '\';
    // "C:\x" is longer than two and stays unchanged.
    if (path.size() == 2 && path[1] == L':' && ((path[0] | 0x20) >= L'a' && (path[0] | 0x20) <= L'z')) path += L'\\';
    return path;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace host
