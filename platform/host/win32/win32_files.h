// What the Win32 host's parts share about files.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "host/host_files.h"

namespace host {

// The path of the directory a handle from open_directory stands on now,
// with a trailing '\'; none when it cannot be told (GetLastError says why).
std::optional<std::wstring> directory_path(Handle dir);

// Whether the handle is a console's (input or screen buffer).
bool is_console(HANDLE h);
// UTF-8 text written to a console in UTF-16 (win32_text_output.cpp).
Fault write_console(HANDLE h, std::string_view utf8);

}  // namespace host
