#include "driver.h"

#include "dos/dosname.h"
#include "frames.h"
#include "identity.h"
#include "pc/console.h"
#include "pc/cp437.h"
#include "pc/machine.h"
#include "rt/plain.h"
#include "scrstate.h"
#include "strutil.h"
#include "transfer.h"

ShortString<79> MENUNAME;
bool MENUFOUND = false;

static void LINEEND() { pc::write_line_end(); }
static void WRITE(String255 TEXT) { pc::write_text(TEXT); }

// Start-up: identity and drawing settings, banner, about box, banner again.
static void STARTUP() {
    FRAMESTYLE = 4;
    FRAMECOLOR = 7;
    PROGNAME = "Quilmarn Upgrade";
    PROGVER = "5.20";
    PROGDATE = "07 May 1989";
    SHOWHEADER();
    SHOWABOUT();
    SHOWHEADER();
}

// Steps 8 and 9 of the prompt: NAME in upper case, without its extension;
// a directory's dots stay ("MY.DIR\SALES", "../SALES").
void SHAPEMENUNAME() { MENUNAME = NAMESTEM(UPPERSTR(MENUNAME)); }

bool ISNEWMENU() { return dos::same_existing_file((MENUNAME + ".EXE").view(), "ZK.EXE"); }

// The prompt, repeated until NAME.EXE can be opened; leaves NAME in MENUNAME.
static void ASKMENUNAME() {
    do {
        MENUNAME = "";
        LINEEND();
        WRITE(cp437(u8"» Enter Menu Name (just Enter to abort): "));
        pc::read_line(MENUNAME);
        if (MENUNAME.empty()) ABORTRUN("Nothing Done!");
        LINEEND();
        SHAPEMENUNAME();
        MENUFOUND = FILEEXISTS(MENUNAME + ".EXE");
        if (!MENUFOUND) {
            LINEEND();
            WRITE(cp437(u8"»»══» Menu Not Found: ") + MENUNAME + ".EXE");
            LINEEND();
        }
    } while (!MENUFOUND);
}

// A progress line: on the screen between two line ends; in a batch, one
// line of standard output.
void PROGRESS(String255 TEXT) {
    if (BATCHRUN) {
        rt::print_line(TEXT.view());
        return;
    }
    LINEEND();
    WRITE(TEXT);
    LINEEND();
}

void UPGRADEMENU() {
    PROGRESS("* Rename : " + SHOWNAME(MENUNAME + ".EXE") + " to " + SHOWNAME(MENUNAME + ".BKP") + ".");
    dos::assign(MENUFILE, (MENUNAME + ".EXE").view());
    dos::set_io_checks(false);
    dos::rename(MENUFILE, (MENUNAME + ".BKP").view());
    int RESULT = dos::io_result();
    dos::set_io_checks(true);
    if (RESULT != 0) ABORTRUN("Error Renaming Menu: " + SHOWNAME(MENUNAME));

    PROGRESS("* Copy   : ZK.EXE to " + SHOWNAME(MENUNAME + ".EXE") + ".");
    COPYEXE("ZK.EXE", MENUNAME + ".EXE", MENUNAME + ".BKP");  // with the old menu's permissions
    if (COPYSHORT) ABORTRUN("Copy Failed: Disk Full! Old Menu kept as " + SHOWNAME(MENUNAME + ".BKP"));

    PROGRESS("* Obtaining 5.0 Configuration.");
    OBTAINCONFIG(MENUNAME + ".BKP");

    PROGRESS("* Modifying 5.2 Configuration.");
    MODIFYCONFIG(MENUNAME + ".EXE");

    PROGRESS("* Completed: " + SHOWNAME(MENUNAME) + " is ready to use.");
}

void RUNUPGRADE() {
    STARTUP();
    ASKMENUNAME();
    // The new menu program itself is refused before anything is renamed.
    if (ISNEWMENU()) ABORTRUN("Nothing Done!");
    UPGRADEMENU();
    pc::halt(0);
}
