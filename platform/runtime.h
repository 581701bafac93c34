// The program's runtime: its own path, path splitting, the fatal report.
#pragma once

#include <string>
#include <string_view>

namespace pc {

// The full path of the running executable.
std::string program_path();

// Splits a Linux (UTF-8) path into directory (with its trailing separator),
// base name (at most 8 characters, ASCII letters upper-cased) and extension
// (with its dot, at most 4, upper-cased alike). The parts are code page 437
// (host_name_to_dos: a character outside it becomes '?'), so the cuts count
// characters and never split one.
void split_path(std::string_view path, std::string& dir, std::string& name, std::string& ext);

// The fatal file error: "Runtime error NNN at LOCATION." after the terminal
// is given back, exit code NNN. LOCATION says what failed, for instance
// "open LUMEDA.TXT". No clean-up of the program's own runs.
[[noreturn]] void run_error(int code, std::string_view location);

}  // namespace pc
