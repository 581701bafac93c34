// lumeda: the document viewer.
//
// Without arguments it shows its document on the terminal; --export and
// --import exchange the document with a text file from a script, without
// a terminal.
#include <array>

#include "browser.h"
#include "dos/dosname.h"
#include "dos/program_file.h"
#include "exchange.h"
#include "pc/machine.h"
#include "pc/name_quote.h"
#include "rt/cmdline.h"
#include "rt/plain.h"
#include "rt/power_on.h"

// The flag tells whether the option takes a value: main reads values for export, import and exe,
// while help, version and text stand alone.
static constexpr std::array<rt::OptionSpec, 6> OPTIONS = {{
    {"help", false},
    {"version", false},
    {"export", true},
    {"import", true},
    {"exe", true},
    {"text", false},
}};

// Handed to parse_conventions as a function, so the program name is filled in when the text is
// built. The limit of 277 lines is the title plus the record's 276 document lines (LASTLINE);
// change them together.
static std::string usage(const std::string& program) {
    return "Usage: " + program + "                                    show the document on screen\n"
           "       " + program + " [--exe PATH] --export FILE [--text]  write the document to FILE\n"
           "       " + program + " [--exe PATH] --import FILE         store FILE as the document\n"
           "       " + program + " --help | --version\n"
           "\n"
           "The document lives inside the viewer's executable. The export writes it\n"
           "in the viewer's dump format (CR LF line ends, code page 437, the title\n"
           "first), with --text in the locale's encoding with the system's line ends.\n"
           "The import takes either: lines end at CR LF, CR or LF, and in a UTF-8\n"
           "locale a file that is valid UTF-8 is read as UTF-8. '-' is standard\n"
           "output or input. An import reads at most 277 lines of 79 characters and\n"
           "rewrites the executable safely (a complete new copy, then a rename).\n"
           "\n"
           "  --export FILE  write the document to FILE (replacing it)\n"
           "  --text         with --export: the system's text (for grep, diff, editors)\n"
           "  --import FILE  read FILE and store it in the executable\n"
           "  --exe PATH     work on the viewer executable PATH instead of this one\n"
           "  --help         show this help and stop\n"
           "  --version      show the release and build and stop\n"
           "\n"
           "Exit status: 0 done, 2 a usage error, 7 no document record found in the\n"
           "executable or the new copy could not be written, another number the DOS\n"
           "error of a file operation that failed.\n";
}

// The viewer on the screen names its text file after its own executable
// (NAME.TXT): that name must be a DOS name. Its directory may be anything.
static void REQUIREOWNNAME(const rt::CommandLine& line) {
    // Only the last part of the path is checked, since STARTUP builds TMPPATH from the name alone,
    // without the directory.
    std::string DIR, BASE;
    dos::split_unix_path(dos::program_path(), DIR, BASE);
    rt::require_dos_name(line, BASE, "the viewer's text file is named after it: rename the viewer");
}

// Settles the command line before any document work starts, then takes one of three ways: the
// screen viewer, the export or the import. Each of them ends the program itself, so main has no
// return statement. The checks rely on usage_error not coming back.
int main(int argc, char** argv) {
    rt::CommandLine line = rt::parse_conventions(argc, argv, OPTIONS, usage);
    if (!line.operands.empty())
        rt::usage_error(line, "unexpected argument " + pc::quote_locale_name_in_quotes(line.operands.front()));
    // Occurrences are counted, not just presence, so --export A --export B gives 2 and is refused
    // just like --export A --import B.
    int forms = line.count("export") + line.count("import");
    if (forms > 1) rt::usage_error(line, "give one of --export and --import, once");
    if (line.has("text") && line.count("export") == 0) rt::usage_error(line, "--text needs --export");
    if (forms == 0) {
        // The screen viewer works on its own executable only, so --exe would have no effect there.
        if (line.has("exe")) rt::usage_error(line, "--exe needs --export or --import");
        REQUIREOWNNAME(line);
        rt::power_on();
        // Stops through pc::halt; if it returned, control would run on into the import below with
        // no file name.
        LUMEDAMAIN();
    }
    if (line.count("exe") > 1) rt::usage_error(line, "--exe given more than once");
    // An option that was not given has no value and compares unequal to "", so only one given with
    // an empty value is refused.
    for (const char* option : {"export", "import", "exe"})
        if (line.value(option) == "") rt::usage_error(line, std::string("--") + option + " needs a non-empty value");
    // EXPORTTEXT and IMPORTTEXT convert the file name to its DOS form without a check of their
    // own, so a name lacking one has to be refused here.
    for (const char* option : {"export", "import", "exe"})
        if (line.has(option)) rt::require_dos_name(line, *line.value(option));
    rt::power_on_plain(line.program);
    // EXPORTTEXT does not return, so the import line is reached only without --export. As forms is
    // then exactly 1, --import was given and its value can be dereferenced. The exe value may be
    // absent, which selects the running executable.
    if (line.has("export")) EXPORTTEXT(*line.value("export"), line.value("exe"), line.has("text"));
    IMPORTTEXT(*line.value("import"), line.value("exe"));
}
