// The plain machine: the PC run from a script, a cron job or a build, with
// no screen shown and no keyboard. What the program reports goes out as
// lines of plain text, standard output for its results and progress,
// standard error for its messages, each converted from code page 437 to the
// locale's encoding. No terminal is opened, whether or not there is one.
//
// The screen image and console still work (nothing shows them); a key wait
// finds no keyboard and is a fatal error, so a program in plain use must
// not wait for keys.
#pragma once

#include <string>
#include <string_view>

namespace rt {

// Starts the plain machine. PROGRAM, the name it was started under (as the
// command line gives it), names the program in its messages, quoted as
// quote_locale_name quotes it.
void power_on_plain(std::string_view program);

// One line of code page 437 text on standard output. A write that fails (a
// full disk, a closed pipe) is not retried: the lines after it are dropped
// and output_result() tells the error, so the program can stop at a point
// of its own choosing with the fatal error a failing console write is.
void print_line(std::string_view cp437);
// The DOS error of the first line of standard output that failed; 0 none.
int output_result();
// One message on standard error: "PROGRAM: SUBJECT: TEXT" ("PROGRAM: TEXT"
// while no subject is set). The fatal "Runtime error" report takes the
// same form.
void print_error(std::string_view cp437);
// The subject of the messages that follow: a file the program works on,
// as the user gave it, in the locale's encoding (a name from the command
// line). It shows as quote_locale_name shows it.
void set_message_subject(std::string_view name);
// The same for a name of the program's own, in code page 437: it shows as
// quote_dos_name shows it, in the locale's encoding.
void set_message_subject_dos(std::string_view cp437);
// No subject for the messages that follow.
void clear_message_subject();

}  // namespace rt
