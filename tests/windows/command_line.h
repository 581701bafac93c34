// Building a Windows command line from separate arguments, for the test
// tools that start programs (CreateProcessW takes one string).
#pragma once

#include <string>

// Appends `arg` to `line`, quoted as CommandLineToArgvW and the C runtime
// read it back: quotes only where needed, backslashes doubled only before a
// quote.
inline void append_quoted(std::wstring& line, const wchar_t* arg) {
    std::wstring a(arg);
    if (!line.empty()) line += L' ';
    if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += a;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : a) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}
