// The host's process: the program's own executable and the process set-up.
#pragma once

#include <string>
#include <vector>

namespace host {

// The name by which the running program's executable is opened to identify
// it: a name that stays on the running file even when its path is replaced.
std::string running_executable();
// The absolute path that the executable opened as `exe` started from: a
// link (such as running_executable()) followed once, any other name made
// absolute. "" when it cannot be told.
std::string executable_path(const std::string& exe);
// The absolute path of the running executable as the system names it now;
// "" when it cannot be told.
std::string own_path();

// The program's arguments, its own name first, in the platform's text
// (UTF-8): on Linux argv as main was given it; on Windows the process's
// command line in UTF-16, split as the C runtime splits it for main, so
// that a name outside the ANSI code page comes through whole (argv is
// taken when that fails).
std::vector<std::string> program_arguments(int argc, char** argv);

// Sets up the process for the PC: a write past a file-size limit fails as a
// full disk instead of ending the process.
void prepare_process();
// A write to a closed pipe fails instead of ending the process.
void ignore_broken_pipe();

// Whether the host's console programs answer "/?" with their usage
// (Windows's convention); elsewhere "/?" is a name like any other.
bool slash_question_is_help();

}  // namespace host
