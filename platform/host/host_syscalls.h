// The host's system calls as a table of named entries, each the real call
// unless a test has put a hook in its place: a test makes any one call of
// the host fail in-process, with the host's own error code, and counts the
// calls a run makes. The programs never touch this; each host (posix/,
// win32/) holds its own table and reaches every system call through it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace host::syscalls {

// The names of the entries, in the table's order (the system's own names
// of the calls: "openat", "CreateFileW").
std::vector<std::string_view> names();

// Puts the counting hook in every entry and zeroes the counts: from now on
// each call through the table is counted, and none fails.
void count_calls();
// As count_calls, and the `nth` call (from 1) of the entry `name` fails
// with the host's error code `error` (an errno value, a Win32 error code)
// instead of reaching the system. False when the table has no such entry.
bool fail_call(std::string_view name, int nth, uint32_t error);
// The calls of `name` counted since count_calls or fail_call.
int calls(std::string_view name);
// Whether the failure fail_call asked for was made.
bool failure_made();
// Every entry back to the real call; nothing counted, nothing fails.
void restore();

}  // namespace host::syscalls
