// The command line of a program on this platform, for scripted use: long
// options ("--name", "--name VALUE" or "--name=VALUE") anywhere before "--",
// which ends them; every other argument, "-" included, is an operand.
//
// The conventions both programs share: --help prints the usage on standard
// output (so does "/?" on Windows, as its console programs do), --version
// the name, release and build; an unknown option or a
// wrong argument count prints one line on standard error and exits with 2.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

struct OptionSpec {
    std::string_view name;  // without the leading "--"
    bool takes_value;
};

struct ParsedOption {
    std::string name;
    std::string value;
};

struct CommandLine {
    std::string program;                // the base name the program was started under
    std::vector<ParsedOption> options;  // in the order given
    std::vector<std::string> operands;
    std::optional<std::string> error;   // why the line is not understood, if it is not

    bool has(std::string_view name) const;
    // The value of the last occurrence of the option; none when it is absent
    // ("" is a value: "--name=" gives it).
    std::optional<std::string> value(std::string_view name) const;
    int count(std::string_view name) const;
};

// Splits the arguments (the program's name first) by the conventions above;
// the first option not in `known` (or a missing value) sets `error`.
CommandLine parse_command_line(const std::vector<std::string>& args, std::span<const OptionSpec> known);
CommandLine parse_command_line(int argc, char** argv, std::span<const OptionSpec> known);

// "NAME 5.20 (build ID)": the release and the source revision it was built
// from; "NAME 5.20" alone for a build whose tree told no revision.
std::string version_line(std::string_view name, std::string_view build);
std::string version_line(std::string_view name);  // this build's revision

// Text for standard output (--help, --version): written and flushed; a
// failing write (a closed pipe, a full disk) ends the program with 1.
void print_or_fail(std::string_view text);

// "PROGRAM: WHAT (try 'PROGRAM --help')" on standard error, exit code 2.
// WHAT names arguments as quote_locale_name_in_quotes shows them (the
// parser's own errors do); PROGRAM shows as quote_locale_name shows it.
[[noreturn]] void usage_error(const CommandLine& line, std::string_view what);

// A name the program is to work on (a file, a menu, a path; UTF-8, as the
// command line gives it) is a DOS name, so each of its characters must have
// a code page 437 form. One that has none is refused, never turned into
// another name: "PROGRAM: NAME: not a DOS name (a character outside code
// page 437)" on standard error ("(not UTF-8)" for bytes that are not),
// followed by WHY when given, exit code 2. Both names are quoted as
// quote_locale_name quotes them.
void require_dos_name(const CommandLine& line, std::string_view name, std::string_view why = {});

// The program's own command line (the host's arguments in UTF-8, taken in
// Unicode on Windows) parsed by the conventions every program shares: a
// line that is not understood is a usage error; --help prints
// usage(program) and --version the version line, the program's name in
// both shown as in messages, and both end the program with 0. Returns the
// line when none of them applies.
CommandLine parse_conventions(int argc, char** argv, std::span<const OptionSpec> known,
                              std::string (*usage)(const std::string& program));

}  // namespace rt
