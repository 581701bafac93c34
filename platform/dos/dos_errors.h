// DOS error numbers, and the mapping from the host's faults to them.
#pragma once

#include "host/host_files.h"

namespace dos {

inline constexpr int DOS_OK = 0;
inline constexpr int DOS_INVALID_FUNCTION = 1;
inline constexpr int DOS_FILE_NOT_FOUND = 2;
inline constexpr int DOS_PATH_NOT_FOUND = 3;
inline constexpr int DOS_TOO_MANY_OPEN_FILES = 4;
inline constexpr int DOS_ACCESS_DENIED = 5;
inline constexpr int DOS_INVALID_HANDLE = 6;
inline constexpr int DOS_NOT_ENOUGH_MEMORY = 8;
inline constexpr int DOS_INVALID_ACCESS = 12;
inline constexpr int DOS_NOT_SAME_DEVICE = 17;
inline constexpr int DOS_DISK_READ_ERROR = 100;
inline constexpr int DOS_DISK_WRITE_ERROR = 101;  // also: a text write stored short
inline constexpr int DOS_FILE_NOT_OPEN = 103;
inline constexpr int DOS_NOT_OPEN_FOR_INPUT = 104;
inline constexpr int DOS_NOT_OPEN_FOR_OUTPUT = 105;
inline constexpr int DOS_DRIVE_NOT_READY = 152;
inline constexpr int DOS_SEEK_ERROR = 156;
inline constexpr int DOS_HARDWARE_FAILURE = 162;

// A short text for a DOS error number, for reports.
const char* dos_error_text(int code);

// The nearest DOS number for a fault of the host; `writing` picks the write
// error where the fault says nothing about direction (an I/O error).
int dos_error(host::Fault fault, bool writing = false);

}  // namespace dos
