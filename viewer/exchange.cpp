#include "exchange.h"

#include "browser.h"
#include "docrecord.h"
#include "dos/dos_errors.h"
#include "dos/dosname.h"
#include "dos/program_file.h"
#include "pc/machine.h"
#include "pc/name_quote.h"
#include "rt/plain.h"
#include "rt/runtime.h"
#include "selfupdate.h"
#include "textio.h"

static bool STANDARDFILE(const std::string& FILENAME) { return FILENAME == "-"; }

// A name from the command line as a DOS name, in code page 437 (main has
// refused a name without that form).
static std::string DOSNAME(const std::string& HOSTNAME) { return dos::host_name_to_dos(HOSTNAME); }

// Another viewer executable takes the place of the running one: it is the
// file the update rewrites through a complete new copy, and no export or
// other file operation may empty, erase or rename it. A name that is a
// link stands for the file it leads to. Its document is loaded as that
// viewer holds it when it runs.
static void TAKEEXECUTABLE(const std::string& EXENAME) {
    rt::set_message_subject(EXENAME);
    bool IDENTIFIED = dos::identify_program(EXENAME);
    CONFIGOFFSET = 0;  // its record may lie anywhere past the scan start
    READDOCUMENTAT(EXENAME);  // a file that cannot be read stops here
    // Without its identity the update would know no copy to write.
    if (!IDENTIFIED) rt::run_error(dos::DOS_ACCESS_DENIED, "identify " + EXENAME);
}

void EXPORTTEXT(const std::string& FILENAME, const std::optional<std::string>& EXENAME, bool SYSTEMTEXT) {
    SCRIPTED = true;
    INITKEYID();
    if (EXENAME) TAKEEXECUTABLE(*EXENAME);
    rt::set_message_subject(FILENAME);
    if (STANDARDFILE(FILENAME)) {
        dos::text_rewrite_standard(TXTFILE);
    } else {
        dos::assign(TXTFILE, DOSNAME(FILENAME));
        dos::text_rewrite(TXTFILE);
    }
    for (KEX = 0; KEX <= MAXENT; ++KEX) {
        if (SYSTEMTEXT) dos::write_system_line(TXTFILE, pc::locale_text(TXTEQU[KEX].view()));
        else dos::write_line(TXTFILE, TXTEQU[KEX].view());
    }
    dos::close(TXTFILE);
    pc::halt(0);
}

void IMPORTTEXT(const std::string& FILENAME, const std::optional<std::string>& EXENAME) {
    SCRIPTED = true;
    INITKEYID();
    // The lines behind the new text stay the target's own.
    if (EXENAME) TAKEEXECUTABLE(*EXENAME);
    rt::set_message_subject(FILENAME);
    dos::set_io_checks(false);
    if (STANDARDFILE(FILENAME)) {
        dos::text_reset_standard(TXTFILE);
    } else {
        dos::assign(TXTFILE, DOSNAME(FILENAME));
        dos::text_reset(TXTFILE);
    }
    int RESULT = dos::io_result();
    dos::set_io_checks(true);
    if (RESULT != 0) {
        rt::print_error("File Not Found");
        pc::halt(RESULT);
    }
    int LOSSYLINE = READSYSTEMTEXT(pc::locale_utf8());
    if (LOSSYLINE != 0)
        rt::print_error("Warning: characters outside code page 437 stored as '?', the first in line " +
                        std::to_string(LOSSYLINE));
    if (!dos::eof(TXTFILE)) rt::print_error("Warning: Text may be lost!");
    dos::close(TXTFILE);
    FILLPAGES();

    // Opened by the name given, so that reports name it as the user did; a
    // link there leads the DOS files to the executable identified, which
    // they write through its new copy.
    std::string TARGET = EXENAME ? *EXENAME : dos::program_path();
    rt::set_message_subject(TARGET);
    UPDATECONFIGAT(TARGET);
    pc::halt(0);
}
