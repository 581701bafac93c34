// The host's process: the program's own executable and the process set-up.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host_files.h"

namespace host {

// The name by which the running program's executable is opened to identify
// it: a name that stays on the running file even when its path is replaced.
// None where the system cannot name the running file.
std::optional<std::string> running_executable();

// Where the executable named `exe` (`running` is the file held through that
// name) has its entry: `dir` a handle of the directory that holds it (the
// caller closes it), `base` its name there, and `path` a name of it for
// messages and for the DOS layer, absolute where the system can tell one.
// Symbolic links at the name are followed to the entry that is none, each
// from the directory it stands in, so no step needs a path longer than the
// system takes. For running_executable(), the path the system names the
// running file by; where it cannot name it (a directory deeper than a path
// reaches), the name the program was started under, taken only when it
// leads to the running file.
Fault locate_executable(const std::string& exe, const FileInfo& running, Handle& dir, std::string& base,
                        std::string& path);
// The absolute path of the running executable as the system names it now;
// where the system cannot name it, the name the program was started under;
// none when neither can be told.
std::optional<std::string> own_path();

// The value of the environment variable `name`, or null when it is unset or
// the program runs with privileges it was given by its file (set-id), whose
// environment is its caller's to choose.
const char* trusted_environment(const char* name);

// The program's arguments, its own name first, in the platform's text
// (UTF-8): on Linux argv as main was given it; on Windows the process's
// command line in UTF-16, split as the C runtime splits it for main, so
// that a name outside the ANSI code page comes through whole (argv is
// taken when that fails).
std::vector<std::string> program_arguments(int argc, char** argv);

// Sets up the process for the PC: a write past a file-size limit fails as a
// full disk instead of ending the process.
void prepare_process();
// Keeps the standard input, output and error open before the program opens
// anything, so that no file it opens takes one of their places (a message
// meant for standard error would be written into it). One that was closed
// is held on the null device, opened the other way round, so that reading
// standard input and writing the other two still fail as they did.
void hold_standard_handles();
// A write to a closed pipe fails instead of ending the process.
void ignore_broken_pipe();

// Whether the host's console programs answer "/?" with their usage
// (Windows's convention); elsewhere "/?" is a name like any other.
bool slash_question_is_help();

}  // namespace host
