/*
 * Turns a program's arguments into options, operands and at most one error, and carries out the
 * conventions built on them. The parser neither prints nor exits: it records what it finds in a
 * CommandLine, and parse_conventions then decides whether to report the error, answer --help or
 * --version, or hand the line back. The functions that report a problem write one line to standard
 * error and end the process with 2, so code after such a call does not run.
 */
#include "cmdline.h"

#include <cctype>
#include <cstdlib>

#include "build_info.h"
#include "dos/dosname.h"
#include "host/host_files.h"
#include "host/host_process.h"
#include "pc/name_quote.h"
#include "pc/utf8_text.h"

namespace rt {

bool CommandLine::has(std::string_view name) const { return count(name) > 0; }

int CommandLine::count(std::string_view name) const {
    int n = 0;
    for (const auto& o : options) n += o.name == name;
    return n;
}

std::optional<std::string> CommandLine::value(std::string_view name) const {
    std::optional<std::string> v;
    for (const auto& o : options)
        if (o.name == name) v = o.value;
    return v;
}

static const OptionSpec* find_option(std::span<const OptionSpec> known, std::string_view name) {
    for (const auto& k : known)
        if (k.name == name) return &k;
    return nullptr;
}

// The name a program was started under without its directory, and on a
// system that names programs NAME.EXE (as Windows gives argv[0], often as
// a whole path "C:\TOOLS\LUMEDA.EXE") without that extension.
static std::string base_name(std::string_view s) {
    // The colon counts as a separator too, so "C:LUMEDA.EXE" loses its drive and becomes "LUMEDA"
    // below.
    size_t slash = s.find_last_of("/\\:");
    if (slash != std::string_view::npos) s = s.substr(slash + 1);
    std::string name(s);
    // A name that is just ".exe" is kept, since removing the extension would leave nothing.
    if (name.size() > 4) {
        std::string ext = name.substr(name.size() - 4);
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".exe") name.resize(name.size() - 4);
    }
    return name;
}

CommandLine parse_command_line(int argc, char** argv, std::span<const OptionSpec> known) {
    std::vector<std::string> args;
    // A null entry becomes an empty argument, which keeps the later ones at their positions.
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return parse_command_line(args, known);
}

// Parsing goes on after an error, and the first error is the one kept; `options` and `operands`
// then still hold whatever was understood.
CommandLine parse_command_line(const std::vector<std::string>& args, std::span<const OptionSpec> known) {
    CommandLine line;
    line.program = base_name(args.empty() ? std::string_view() : std::string_view(args[0]));
    const size_t argc = args.size();
    bool options_end = false;
    for (size_t i = 1; i < argc; ++i) {
        std::string_view arg = args[i];
        // Has to be tested before the operand rule, which would take "/?" as an operand because it
        // does not start with '-'.
        if (!options_end && arg == "/?" && host::slash_question_is_help()) {
            line.options.push_back({"help", ""});
            continue;
        }
        // The size test catches "-" and the empty argument, and also guards the look at arg[0].
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            line.operands.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        if (!arg.starts_with("--")) {
            if (!line.error) line.error = "unknown option " + pc::quote_locale_name_in_quotes(arg);
            continue;
        }
        std::string_view name = arg.substr(2), value;
        // Splits at the first '=', so "--out=a=b" has the name "out" and the value "a=b".
        size_t eq = name.find('=');
        bool inline_value = eq != std::string_view::npos;
        if (inline_value) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // Names must match in full; a shortened "--ver" is unknown even where "version" is listed.
        const OptionSpec* spec = find_option(known, name);
        if (!spec) {
            if (!line.error)
                line.error = "unknown option " + pc::quote_locale_name_in_quotes("--" + std::string(name));
            continue;
        }
        if (spec->takes_value && !inline_value) {
            if (i + 1 >= argc) {
                if (!line.error)
                    line.error = "option " + pc::quote_locale_name_in_quotes("--" + std::string(name)) + " needs a value";
                continue;
            }
            // The next argument is taken whatever it looks like: for an option that needs a value,
            // "--out --help" stores "--help" as that value. Advancing `i` keeps it from being
            // parsed again.
            value = args[++i];
        } else if (!spec->takes_value && inline_value) {
            if (!line.error)
                line.error = "option " + pc::quote_locale_name_in_quotes("--" + std::string(name)) + " takes no value";
            continue;
        }
        line.options.push_back({std::string(name), std::string(value)});
    }
    return line;
}

std::string version_line(std::string_view name, std::string_view build) {
    std::string line = std::string(name) + " " MENUTOOLS_RELEASE;
    if (!build.empty()) line += " (build " + std::string(build) + ")";
    return line + "\n";
}

std::string version_line(std::string_view name) { return version_line(name, MENUTOOLS_BUILD); }

void print_or_fail(std::string_view text) {
    // _Exit ends the process at once, without running exit handlers or static destructors.
    if (host::write_text(host::standard_handle(1), text) != host::Fault::None) std::_Exit(1);
}

void usage_error(const CommandLine& line, std::string_view what) {
    std::string text = pc::quote_locale_name(line.program) + ": " + std::string(what) + " (try " +
                       pc::quote_locale_name_in_quotes(line.program + " --help") + ")\n";
    (void)host::write_text(host::standard_handle(2), text);  // nothing is left to tell a failure to
    std::exit(2);
}

void require_dos_name(const CommandLine& line, std::string_view name, std::string_view why) {
    std::string dos;
    // The converted name is discarded; the call serves to learn whether an exact conversion
    // exists.
    if (dos::host_name_to_dos_exact(name, dos)) return;
    // Reached after the conversion has failed, to choose which of the two reasons the message
    // gives.
    pc::Utf8Check check;
    for (char c : name) check.feed(static_cast<uint8_t>(c));
    std::string text = pc::quote_locale_name(line.program) + ": " + pc::quote_locale_name(name) + ": not a DOS name (" +
                       (check.valid() ? "a character outside code page 437" : "not UTF-8") + ")";
    if (!why.empty()) text += "; " + std::string(why);
    (void)host::write_text(host::standard_handle(2), text + "\n");  // nothing is left to tell a failure to
    std::exit(2);
}

// `known` must list "help" and "version", or the parser reports those options as unknown before
// they can be answered here.
CommandLine parse_conventions(int argc, char** argv, std::span<const OptionSpec> known,
                              std::string (*usage)(const std::string& program)) {
    CommandLine line = parse_command_line(host::program_arguments(argc, argv), known);
    // The error is handled first, so "--help --bogus" ends with 2 and prints no usage. With both
    // --help and --version on a valid line, --help wins.
    if (line.error) usage_error(line, *line.error);
    if (line.has("help")) {
        print_or_fail(usage(pc::quote_locale_name(line.program)));
        std::exit(0);
    }
    if (line.has("version")) {
        print_or_fail(version_line(pc::quote_locale_name(line.program)));
        std::exit(0);
    }
    return line;
}

}  // namespace rt
