// The program's runtime: its own executable, path splitting, the fatal report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host_files.h"

namespace pc {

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

// Splits a Linux (UTF-8) path into directory (with its trailing separator),
// base name (at most 8 characters, ASCII letters upper-cased) and extension
// (with its dot, at most 4, upper-cased alike). The parts are code page 437
// (host_name_to_dos: a character outside it becomes '?'), so the cuts count
// characters and never split one.
void split_path(std::string_view path, std::string& dir, std::string& name, std::string& ext);

// Clean-up that every stop of the program runs: a halt, a fatal error, and
// a signal or a lost terminal that ends the process. Whoever holds
// something that a stop must undo registers it once. A clean-up runs from
// signal handlers too, so it must be async-signal-safe. Up to 8.
using StopCleanup = void (*)();
void at_stop(StopCleanup cleanup);
// Runs the registered clean-ups, in the order they were registered.
// Async-signal-safe.
void run_stop_cleanups();

// The fatal file error: "Runtime error NNN at LOCATION." after the terminal
// is given back, exit code NNN. LOCATION says what failed, for instance
// "open LUMEDA.TXT". No clean-up of the program's own runs.
[[noreturn]] void run_error(int code, std::string_view location);

}  // namespace pc
