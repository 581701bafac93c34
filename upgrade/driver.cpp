#include "driver.h"

#include "console.h"
#include "cp437.h"
#include "frames.h"
#include "identity.h"
#include "machine.h"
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

// The prompt, repeated until NAME.EXE can be opened; leaves NAME in MENUNAME.
static void ASKMENUNAME() {
    do {
        MENUNAME = "";
        LINEEND();
        WRITE(cp437(u8"» Enter Menu Name (just Enter to abort): "));
        pc::read_line(MENUNAME);
        if (MENUNAME.empty()) ABORTRUN("Nothing Done!");
        LINEEND();
        MENUNAME = UPPERSTR(MENUNAME);
        size_t DOT = MENUNAME.view().find('.');
        if (DOT != std::string_view::npos) MENUNAME = String255(MENUNAME.view().substr(0, DOT));
        MENUFOUND = FILEEXISTS(MENUNAME + ".EXE");
        if (!MENUFOUND) {
            LINEEND();
            WRITE(cp437(u8"»»══» Menu Not Found: ") + MENUNAME + ".EXE");
            LINEEND();
        }
    } while (!MENUFOUND);
}

void RUNUPGRADE() {
    STARTUP();
    ASKMENUNAME();

    LINEEND();
    WRITE("* Rename : " + MENUNAME + ".EXE to " + MENUNAME + ".BKP.");
    LINEEND();
    pc::assign(MENUFILE, (MENUNAME + ".EXE").view());
    pc::set_io_checks(false);
    pc::rename(MENUFILE, (MENUNAME + ".BKP").view());
    int RESULT = pc::io_result();
    pc::set_io_checks(true);
    if (RESULT != 0) ABORTRUN("Error Renaming Menu: " + MENUNAME);

    LINEEND();
    WRITE("* Copy   : ZK.EXE to " + MENUNAME + ".EXE.");
    LINEEND();
    COPYEXE("ZK.EXE", MENUNAME + ".EXE", MENUNAME + ".BKP");  // with the old menu's permissions
    if (COPYSHORT) ABORTRUN("Copy Failed: Disk Full! Old Menu kept as " + MENUNAME + ".BKP");

    LINEEND();
    WRITE("* Obtaining 5.0 Configuration.");
    LINEEND();
    OBTAINCONFIG(MENUNAME + ".BKP");

    LINEEND();
    WRITE("* Modifying 5.2 Configuration.");
    LINEEND();
    MODIFYCONFIG(MENUNAME + ".EXE");

    LINEEND();
    WRITE("* Completed: " + MENUNAME + " is ready to use.");
    LINEEND();
    pc::halt(0);
}
