// Text for a person on Windows: the one place where the programs' messages,
// usage and progress lines leave the process. A console takes them in
// UTF-16 through WriteConsoleW, so every character shows whatever the
// console's code page; a file or a pipe takes them as Windows tools write
// text: UTF-8, lines ending in CR LF.
#include <windows.h>

#include <algorithm>

#include "host/host_files.h"
#include "win32_fault.h"
#include "win32_files.h"
#include "win32_syscalls.h"
#include "win32_text.h"

namespace host {

bool is_console(HANDLE h) {
    DWORD mode;
    return sys.GetFileType(h) == FILE_TYPE_CHAR && sys.GetConsoleMode(h, &mode);
}

Fault write_console(HANDLE h, std::string_view utf8) {
    std::wstring text = wide(utf8);
    size_t done = 0;
    while (done < text.size()) {
        size_t n = std::min<size_t>(text.size() - done, 1u << 14);
        // A character of two UTF-16 units goes in one piece.
        if (n > 1 && done + n < text.size() && IS_HIGH_SURROGATE(text[done + n - 1])) --n;
        DWORD want = static_cast<DWORD>(n), written = 0;
        if (!sys.WriteConsoleW(h, text.data() + done, want, &written, nullptr)) return last_fault();
        if (written == 0) return Fault::Other;
        done += written;
    }
    return Fault::None;
}

// Each LF as the system's line end; a CR LF already there stays as it is.
static std::string with_line_ends(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 16);
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r')) out += '\r';
        out += utf8[i];
    }
    return out;
}

Fault write_text(Handle file, std::string_view utf8) {
    std::string text = with_line_ends(utf8);
    HANDLE h = reinterpret_cast<HANDLE>(file);
    if (is_console(h)) return write_console(h, text);
    size_t done = 0;
    return write_file(file, text.data(), text.size(), done);
}

}  // namespace host
