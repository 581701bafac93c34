// carvolt: upgrades a release-5.0 menu executable to release 5.2.
//
// Without arguments it runs the dialogue on the terminal; with menu names
// it upgrades them one after another as a batch, without a terminal.
#include <array>

#include "batch.h"
#include "driver.h"
#include "pc/machine.h"
#include "rt/cmdline.h"
#include "rt/plain.h"
#include "rt/power_on.h"

static constexpr std::array<rt::OptionSpec, 3> OPTIONS = {{
    {"help", false},
    {"version", false},
    {"dry-run", false},
}};

static std::string usage(const std::string& program) {
    return "Usage: " + program + "                    upgrade one menu, asking for its name\n"
           "       " + program + " [--dry-run] MENU...  upgrade each MENU without asking\n"
           "       " + program + " --help | --version\n"
           "\n"
           "Turns a release-5.0 menu MENU.EXE into a release-5.2 one: MENU.EXE is kept\n"
           "as MENU.BKP, ZK.EXE from the current directory is copied to MENU.EXE, and\n"
           "the old menu's configuration is carried across. A MENU is taken as typed at\n"
           "the prompt: upper-cased, its extension cut, a path allowed.\n"
           "\n"
           "  --dry-run   check every MENU and ZK.EXE without changing anything\n"
           "  --help      show this help and stop\n"
           "  --version   show the release and build and stop\n"
           "  --          end of options (for a MENU that starts with '-')\n"
           "\n"
           "Progress lines go to standard output, failures to standard error.\n"
           "Exit status: 0 all upgraded (or could be), 7 any failed, 2 a usage error,\n"
           "another number the DOS error of a file operation that stopped the batch.\n";
}

int main(int argc, char** argv) {
    rt::CommandLine line = rt::parse_conventions(argc, argv, OPTIONS, usage);
    bool dry_run = line.has("dry-run");
    if (line.operands.empty()) {
        if (dry_run) rt::usage_error(line, "--dry-run needs at least one MENU");
        rt::power_on();
        RUNUPGRADE();
    }
    for (const auto& menu : line.operands)
        if (menu.empty()) rt::usage_error(line, "an empty MENU name");
    for (const auto& menu : line.operands) rt::require_dos_name(line, menu);
    rt::power_on_plain(line.program);
    RUNBATCH(line.operands, dry_run);
}
