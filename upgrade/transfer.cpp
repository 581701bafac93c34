#include "transfer.h"

#include "identity.h"
#include "pc/static_init.h"
#include "rt/runtime.h"
#include "strutil.h"

PC_CONSTINIT_STRINGS dos::DosFile MENUFILE;
int32_t SCANPOS = 0;
CONFIG50 OLDCONFIG;
CONFIG52 NEWCONFIG;
bool COPYSHORT = false;

static constexpr uint16_t COPYBLOCK = 512;

String255 NAMESTEM(String255 NAME) {
    std::string_view D = NAME.view();
    size_t BASESTART = D.find_last_of("/\\");
    BASESTART = BASESTART == std::string_view::npos ? 0 : BASESTART + 1;
    size_t DOT = D.find('.', BASESTART);
    return String255(D.substr(0, DOT));
}

// Gives up a copy after a failed operation: both files closed, the
// temporary copy erased (that file only, never one this run did not make),
// whatever these steps report themselves ignored.
static void DROPCOPY(dos::DosFile& SRC, dos::DosFile& TMP) {
    if (SRC.state != dos::FileState::Closed) dos::close(SRC);
    if (TMP.state != dos::FileState::Closed) dos::close(TMP);
    dos::erase_new(TMP);
    dos::io_result();
}

void COPYEXE(String255 SOURCE, String255 DESTINATION, String255 MODEOF) {
    dos::DosFile SRC, TMP, MODEFILE;
    uint8_t BUFFER[COPYBLOCK];
    COPYSHORT = false;

    // The permissions the copy will get (the old menu's execute bits).
    dos::assign(MODEFILE, MODEOF.view());
    uint16_t MODE = dos::get_fmode(MODEFILE);

    dos::set_io_checks(false);
    dos::assign(SRC, SOURCE.view());
    dos::reset(SRC, 1);
    if (dos::io_result() != 0) {
        dos::set_io_checks(true);
        ABORTRUN("Fatal Error: Can not open: " + SHOWNAME(SOURCE));
    }
    int32_t STAMP = dos::get_ftime(SRC);
    bool HAVESTAMP = dos::io_result() == 0;

    // A new file of its own beside the destination, never an existing one.
    dos::rewrite_new(TMP, NAMESTEM(DESTINATION).view(), 1);
    if (dos::io_result() != 0) {
        dos::close(SRC);
        dos::io_result();
        dos::set_io_checks(true);
        ABORTRUN("Fatal Error: Can not open: " + SHOWNAME(String255(TMP.name)));
    }

    uint16_t N, M;
    int ERR = 0;
    do {
        N = dos::block_read(SRC, BUFFER, COPYBLOCK);
        if ((ERR = dos::io_result()) != 0) break;
        M = dos::block_write(TMP, BUFFER, N);
        if ((ERR = dos::io_result()) != 0) break;
    } while (N != 0 && M == N);

    if (ERR == 0) {
        if (HAVESTAMP) dos::set_ftime(TMP, STAMP);
        dos::io_result();  // a stamp that cannot be set is ignored
        dos::set_fmode(TMP, MODE);
        ERR = dos::io_result();
    }
    // A whole copy is on the disk before it takes the destination's name.
    if (ERR == 0 && M == N) {
        dos::commit_file(TMP);
        ERR = dos::io_result();
    }
    if (ERR == 0) {
        dos::close(SRC);
        ERR = dos::io_result();
        dos::close(TMP);
        if (ERR == 0) ERR = dos::io_result();
    }
    if (ERR != 0) {
        DROPCOPY(SRC, TMP);
        dos::set_io_checks(true);
        rt::run_error(ERR, ("copy " + SHOWNAME(SOURCE) + " to " + SHOWNAME(DESTINATION)).view());
    }
    if (M != N) {
        // The disk is full: the partial copy goes, the destination stays absent.
        DROPCOPY(SRC, TMP);
        dos::set_io_checks(true);
        COPYSHORT = true;
        return;
    }

    // The whole copy takes the destination's name; rename never replaces a file.
    dos::rename(TMP, DESTINATION.view());
    if (dos::io_result() != 0) {
        DROPCOPY(SRC, TMP);
        dos::set_io_checks(true);
        ABORTRUN("Fatal Error: Can not open: " + SHOWNAME(DESTINATION));
    }
    dos::set_io_checks(true);
    dos::commit_name(TMP);  // the new name is on the disk too
}

// The tag scan of one release over the named file, opened as MENUFILE.
// Returns the byte count of the last full read: the record size when the
// record was found at SCANPOS, less when the scan ran into the file's end.
static uint16_t SCANRECORD(String255 NAME, bool RELEASE52) {
    const uint8_t* PREFIX = RELEASE52 ? PREFIX52 : PREFIX50;
    void* RECORD = RELEASE52 ? static_cast<void*>(&NEWCONFIG) : static_cast<void*>(&OLDCONFIG);
    uint16_t SIZE = RELEASE52 ? sizeof(CONFIG52) : sizeof(CONFIG50);
    uint8_t PROBE[2];
    uint16_t N;

    dos::assign(MENUFILE, NAME.view());
    dos::reset(MENUFILE, 1);
    SCANPOS = RELEASE52 ? SCAN52 : SCAN50;
    for (;;) {
        SCANPOS = dos::dos_add(SCANPOS, 1);
        dos::seek(MENUFILE, SCANPOS);
        if (dos::block_read(MENUFILE, PROBE, 2) == 2 && (PROBE[0] != PREFIX[0] || PROBE[1] != PREFIX[1]))
            continue;
        dos::seek(MENUFILE, SCANPOS);
        N = dos::block_read(MENUFILE, RECORD, SIZE);
        if (N < SIZE) return N;
        if (RELEASE52 ? TAGOK52(NEWCONFIG) : TAGOK50(OLDCONFIG)) return N;
    }
}

void OBTAINCONFIG(String255 NAME) {
    if (SCANRECORD(NAME, false) < sizeof(CONFIG50))
        ABORTRUN("Obtain: File Corrupted, Re-load from distribution disk!");
    dos::close(MENUFILE);
}

void CHECKCONFIG52(String255 NAME) {
    if (SCANRECORD(NAME, true) < sizeof(CONFIG52))
        ABORTRUN("Modify: File corrupted, Re-load from distribution disk!");
    dos::close(MENUFILE);
}

void MODIFYCONFIG(String255 NAME) {
    if (SCANRECORD(NAME, true) < sizeof(CONFIG52))
        ABORTRUN("Modify: File corrupted, Re-load from distribution disk!");
    dos::seek(MENUFILE, SCANPOS);
    // The new menu keeps the date and time that COPYEXE gave it.
    dos::set_io_checks(false);
    int32_t STAMP = dos::get_ftime(MENUFILE);
    bool HAVESTAMP = dos::io_result() == 0;
    dos::set_io_checks(true);

    NEWCONFIG.SYSTITLE.assign(TITLE52);  // MENUTAG stays TAG52
    for (int K = 1; K <= 10; ++K) NEWCONFIG.BYTEARR[K - 1] = OLDCONFIG.BYTEARR[K - 1];
    for (int I = 0; I <= 10; ++I) {
        NEWCONFIG.MENUTITLE[I].assign(CENTERSTR(OLDCONFIG.COMMANDS[I].MENUTITLE, 76));
        for (int J = 1; J <= 10; ++J) {
            NEWCONFIG.OPTLABEL[I][J - 1].assign(CENTERSTR(OLDCONFIG.LABELS[I].OPTLABEL[J - 1], 30));
            NEWCONFIG.OPTCMD[I][J - 1].assign(LTRIM(RTRIM(OLDCONFIG.COMMANDS[I].OPTCMD[J - 1])));
        }
        for (int K = 1; K <= 7; ++K) {
            NEWCONFIG.COLORATTR[I][K - 1] = OLDCONFIG.COLORATTR[I][K - 1];
            NEWCONFIG.MONOATTR[I][K - 1] = OLDCONFIG.MONOATTR[I][K - 1];
        }
        NEWCONFIG.COLORATTR[I][7] = 7;
        NEWCONFIG.MONOATTR[I][7] = 7;
    }
    NEWCONFIG.SCANSTART = SCANPOS - 1;

    uint16_t M = dos::block_write(MENUFILE, &NEWCONFIG, sizeof(CONFIG52));
    if (M != sizeof(CONFIG52)) ABORTRUN("Write Error: Re-load from distribution disk!");
    if (HAVESTAMP) {
        dos::set_io_checks(false);
        dos::set_ftime(MENUFILE, STAMP);
        dos::io_result();  // a stamp that cannot be set is ignored, as in the copy
        dos::set_io_checks(true);
    }
    dos::close(MENUFILE);
}
