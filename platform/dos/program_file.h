// The program's own executable, as DOS knows the program it loaded: every
// file operation refuses to empty, remove or rename it, and a write to it
// goes to a shadow copy (shadow_copy.h).
#pragma once

#include <string>
#include <string_view>

#include "host/host_files.h"

namespace dos {

// The executable the program started from, identified once at start-up so
// that later lookups by name cannot be led elsewhere: the path it started
// from, the running file's identity, a handle held on the running file
// (host::hold_file: reopened to read it), and a handle of its directory,
// both kept open for the whole run.
struct ProgramFile {
    std::string path;           // the path it started from: absolute where the
                                // system can name it, else as it was started
    std::string dir;            // the path's directory part, with its trailing '/'
    std::string base;           // its name in `directory`
    host::FileInfo running;     // the running file (its identity)
    host::Handle file = host::kNoHandle;       // the running file, held
    host::Handle directory = host::kNoHandle;  // its directory
};

// Identifies the program's executable from `exe`, whose symbolic links are
// followed to the file's own entry (host::locate_executable); without
// `exe`, from the running file, held by the host's name for it, and found
// where the system names it or, where it cannot (a directory deeper than a
// path reaches), by the name the program was started under. A second
// identification replaces the first. Returns false when the file cannot be
// identified; the program then has no identity.
bool identify_program();
bool identify_program(const std::string& exe);
// The identity, or nullptr when none was taken.
const ProgramFile* program_file();

// The full path of the running executable: the path it started from once it
// is identified, otherwise what the host names it now.
std::string program_path();

// Whether `file` (its device and inode) is the program's own executable:
// the running file, or the file now standing where it started.
bool is_program(const host::FileInfo& file);
// Whether the directory entry at the Unix path `path` (a final symbolic
// link is the entry itself, not its target) is the program's own
// executable: the running file, or the file now standing where it started.
bool is_program_entry(const std::string& path);
// The same for a DOS name, resolved as every file operation resolves it;
// false for a name that names no file.
bool is_program_file(std::string_view name);

}  // namespace dos
