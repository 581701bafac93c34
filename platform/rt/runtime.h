// The program's runtime: its name split as DOS shows it, the fatal report
// and the checking of DOS's results.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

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

// Makes run_error DOS's check of every failing operation while I/O checking
// is on (dos_result.h), and starts the program with checking on and no
// result pending: what each power-on and each program of a batch does.
void start_io_checks();

// Runs ENTRY as one program on the machine that is on, as DOS runs a
// program from a batch: a halt inside it ends that program only, and its
// exit code is returned (0 when ENTRY returns). A fatal error still ends
// the whole machine. What the program left open stays open: the caller
// closes its files. The next program starts with checking on and no
// result pending.
int run_program(void (*entry)());

}  // namespace rt
