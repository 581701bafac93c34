// The host's names are UTF-8 inside the platform (the DOS names convert code
// page 437 to UTF-8 and back) and UTF-16 in the Win32 API: converted here,
// at the boundary.
#pragma once

#include <string>
#include <string_view>

namespace host {

std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
// A path from the API as the platform writes paths: '/' between the parts,
// as the DOS layer splits them.
std::string platform_path(std::wstring_view utf16);
// A path for the API: a drive alone ("Z:", as a path's first component
// resolves) is that drive's root, not its current directory.
std::wstring wide_path(std::string_view utf8);

}  // namespace host
