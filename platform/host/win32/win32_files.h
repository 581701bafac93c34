// What the Win32 host's parts share about files.
#pragma once

#include <string>

#include "host/host_files.h"

namespace host {

// The path of the directory a handle from open_directory stands on now,
// with a trailing '\'; "" when it cannot be told.
std::wstring directory_path(Handle dir);

}  // namespace host
