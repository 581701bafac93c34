// What the POSIX host takes from the system it runs on, beyond POSIX: one
// folder per system defines it (host/linux/ for Linux), together with the
// host functions that are the system's own from end to end.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/syscall_table.h"

namespace host {

// The open() flag of a handle that names an entry without reading or
// writing it, and needs no permission to read it.
extern const int kPathOnlyFlag;

// The path the system names the running file by; none when it cannot name
// it.
std::optional<std::string> kernel_path();

// The name the program was started under, as exec was given it; none when
// the system does not tell it.
std::optional<std::string> started_name();

// Creates an unnamed, locked file in the directory dir_fd, open for reading
// and writing. Returns the descriptor, or -1 with errno set; EOPNOTSUPP,
// EISDIR or EINVAL when the file system (or the system) has none.
int create_unnamed_copy(int dir_fd);

// Gives the unnamed file copy_fd the name `name` in dir_fd. Returns 0, or
// -1 with errno set.
int link_unnamed_copy(int copy_fd, int dir_fd, const char* name);

// Copies the extended attributes of `from` (ACLs included) to `to`.
// Returns 0 or an errno value.
int copy_xattrs(int from, int to);

// The entries of the system's own calls in the table of calls.
const std::vector<syscall_table::Entry>& system_entries();

}  // namespace host
