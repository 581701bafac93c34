#include "batch.h"

#include <vector>

#include "dos/dosname.h"
#include "driver.h"
#include "identity.h"
#include "pc/machine.h"
#include "pc/static_init.h"
#include "rt/plain.h"
#include "rt/runtime.h"
#include "strutil.h"
#include "transfer.h"

static const String255 NEWMENU = "ZK.EXE";

// True when a file of that name exists, whatever it is and whether or not
// it can be opened: a rename to that name would fail.
static bool NAMETAKEN(String255 NAME) {
    std::string PATH;
    return dos::resolve_existing(NAME.view(), PATH) == 0;
}

// A name from the command line as the prompt would have read it: in code
// page 437 (a character it lacks becomes "?"), its first 79 characters.
static void TAKENAME(const std::string& TYPED) { MENUNAME = String255(dos::host_name_to_dos(TYPED)); }

// The new menu program must open and hold its 5.2 record before any menu
// is touched: without it every menu of the batch would be left renamed.
static void CHECKNEWMENU() {
    if (!FILEEXISTS(NEWMENU)) ABORTRUN("Fatal Error: Can not open: " + NEWMENU);
    CHECKCONFIG52(NEWMENU);
}

// The prompt's test, without the prompt: a menu not found fails. So does
// the new menu program itself (a batch of "*.EXE" names it too): renaming
// it would leave every later menu of the batch without its copy.
static void FINDMENU() {
    MENUFOUND = FILEEXISTS(MENUNAME + ".EXE");
    if (!MENUFOUND) ABORTRUN("Menu Not Found: " + SHOWNAME(MENUNAME + ".EXE"));
    if (ISNEWMENU())
        ABORTRUN("Not Upgraded: " + SHOWNAME(MENUNAME + ".EXE") + " is the new menu program " + NEWMENU);
}

static void BATCHMENU() {
    FINDMENU();
    UPGRADEMENU();
}

// The menus of a dry run that the real run would have renamed by now: their
// NAME.BKP exists from there on, and NAME.EXE is a copy of ZK.EXE.
PC_CONSTINIT_STRINGS static std::vector<String255> RENAMED;

// Whether MENUNAME is a menu of RENAMED named again, in any case or through
// any spelling of its directory.
static bool RENAMEDBEFORE() {
    for (const String255& EARLIER : RENAMED)
        if (dos::same_entry((EARLIER + ".EXE").view(), (MENUNAME + ".EXE").view())) return true;
    return false;
}

// Everything the upgrade needs that can be checked without writing, on the
// disk as the real run would find it: a menu named a second time fails its
// rename, since the first upgrade left its NAME.BKP.
static void CHECKMENU() {
    if (RENAMEDBEFORE()) ABORTRUN("Error Renaming Menu: " + SHOWNAME(MENUNAME));
    FINDMENU();
    if (NAMETAKEN(MENUNAME + ".BKP")) ABORTRUN("Error Renaming Menu: " + SHOWNAME(MENUNAME));
    RENAMED.push_back(MENUNAME);
    OBTAINCONFIG(MENUNAME + ".EXE");
    PROGRESS("* Checked: " + SHOWNAME(MENUNAME) + " can be upgraded.");
}

// A menu's run may stop with MENUFILE open; its end closes it, as DOS
// closes the files of a program that ends.
static void CLOSEMENUFILE() {
    if (MENUFILE.state == dos::FileState::Closed) return;
    dos::set_io_checks(false);
    dos::close(MENUFILE);
    dos::io_result();
    dos::set_io_checks(true);
}

// Runs one step of the batch as a program of its own; a failure is
// reported with its subject. Returns whether it succeeded. Standard output
// that could not be written is the console write error that stops the
// batch: reported once the step is through, never in the middle of a menu,
// and as standard output's own failure, without the step's subject (the
// menu may well be upgraded).
static bool RUNSTEP(void (*STEP)(), String255 SUBJECT) {
    rt::set_message_subject_dos(SUBJECT.view());
    int CODE = rt::run_program(STEP);
    CLOSEMENUFILE();
    if (CODE != 0) rt::print_error(ABORTMSG.view());
    rt::clear_message_subject();
    if (int ERR = rt::output_result()) rt::run_error(ERR, "write standard output");
    return CODE == 0;
}

void RUNBATCH(std::span<const std::string> MENUS, bool DRYRUN) {
    BATCHRUN = true;
    if (!RUNSTEP(CHECKNEWMENU, NEWMENU)) pc::halt(7);
    int FAILED = 0;
    for (const std::string& TYPED : MENUS) {
        TAKENAME(TYPED);
        SHAPEMENUNAME();
        if (!RUNSTEP(DRYRUN ? CHECKMENU : BATCHMENU, MENUNAME)) FAILED = FAILED + 1;
    }
    pc::halt(FAILED == 0 ? 0 : 7);
}
