#include "transfer.h"

#include "identity.h"
#include "pc/static_init.h"
#include "rt/runtime.h"
#include "strutil.h"

PC_CONSTINIT_STRINGS pc::DosFile MENUFILE;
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
static void DROPCOPY(pc::DosFile& SRC, pc::DosFile& TMP) {
    if (SRC.state != pc::FileState::Closed) pc::close(SRC);
    if (TMP.state != pc::FileState::Closed) pc::close(TMP);
    pc::erase_new(TMP);
    pc::io_result();
}

void COPYEXE(String255 SOURCE, String255 DESTINATION, String255 MODEOF) {
    pc::DosFile SRC, TMP, MODEFILE;
    uint8_t BUFFER[COPYBLOCK];
    COPYSHORT = false;

    // The permissions the copy will get (the old menu's execute bits).
    pc::assign(MODEFILE, MODEOF.view());
    uint16_t MODE = pc::get_fmode(MODEFILE);

    pc::set_io_checks(false);
    pc::assign(SRC, SOURCE.view());
    pc::reset(SRC, 1);
    if (pc::io_result() != 0) {
        pc::set_io_checks(true);
        ABORTRUN("Fatal Error: Can not open: " + SHOWNAME(SOURCE));
    }
    int32_t STAMP = pc::get_ftime(SRC);
    bool HAVESTAMP = pc::io_result() == 0;

    // A new file of its own beside the destination, never an existing one.
    pc::rewrite_new(TMP, NAMESTEM(DESTINATION).view(), 1);
    if (pc::io_result() != 0) {
        pc::close(SRC);
        pc::io_result();
        pc::set_io_checks(true);
        ABORTRUN("Fatal Error: Can not open: " + SHOWNAME(String255(TMP.name)));
    }

    uint16_t N, M;
    int ERR = 0;
    do {
        N = pc::block_read(SRC, BUFFER, COPYBLOCK);
        if ((ERR = pc::io_result()) != 0) break;
        M = pc::block_write(TMP, BUFFER, N);
        if ((ERR = pc::io_result()) != 0) break;
    } while (N != 0 && M == N);

    if (ERR == 0) {
        if (HAVESTAMP) pc::set_ftime(TMP, STAMP);
        pc::io_result();  // a stamp that cannot be set is ignored
        pc::set_fmode(TMP, MODE);
        ERR = pc::io_result();
    }
    // A whole copy is on the disk before it takes the destination's name.
    if (ERR == 0 && M == N) {
        pc::commit_file(TMP);
        ERR = pc::io_result();
    }
    if (ERR == 0) {
        pc::close(SRC);
        ERR = pc::io_result();
        pc::close(TMP);
        if (ERR == 0) ERR = pc::io_result();
    }
    if (ERR != 0) {
        DROPCOPY(SRC, TMP);
        pc::set_io_checks(true);
        pc::run_error(ERR, ("copy " + SHOWNAME(SOURCE) + " to " + SHOWNAME(DESTINATION)).view());
    }
    if (M != N) {
        // The disk is full: the partial copy goes, the destination stays absent.
        DROPCOPY(SRC, TMP);
        pc::set_io_checks(true);
        COPYSHORT = true;
        return;
    }

    // The whole copy takes the destination's name; rename never replaces a file.
    pc::rename(TMP, DESTINATION.view());
    if (pc::io_result() != 0) {
        DROPCOPY(SRC, TMP);
        pc::set_io_checks(true);
        ABORTRUN("Fatal Error: Can not open: " + SHOWNAME(DESTINATION));
    }
    pc::set_io_checks(true);
    pc::commit_name(TMP);  // the new name is on the disk too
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

    pc::assign(MENUFILE, NAME.view());
    pc::reset(MENUFILE, 1);
    SCANPOS = RELEASE52 ? SCAN52 : SCAN50;
    for (;;) {
        SCANPOS = pc::dos_add(SCANPOS, 1);
        pc::seek(MENUFILE, SCANPOS);
        if (pc::block_read(MENUFILE, PROBE, 2) == 2 && (PROBE[0] != PREFIX[0] || PROBE[1] != PREFIX[1]))
            continue;
        pc::seek(MENUFILE, SCANPOS);
        N = pc::block_read(MENUFILE, RECORD, SIZE);
        if (N < SIZE) return N;
        if (RELEASE52 ? TAGOK52(NEWCONFIG) : TAGOK50(OLDCONFIG)) return N;
    }
}

void OBTAINCONFIG(String255 NAME) {
    if (SCANRECORD(NAME, false) < sizeof(CONFIG50))
        ABORTRUN("Obtain: File Corrupted, Re-load from distribution disk!");
    pc::close(MENUFILE);
}

void CHECKCONFIG52(String255 NAME) {
    if (SCANRECORD(NAME, true) < sizeof(CONFIG52))
        ABORTRUN("Modify: File corrupted, Re-load from distribution disk!");
    pc::close(MENUFILE);
}

void MODIFYCONFIG(String255 NAME) {
    if (SCANRECORD(NAME, true) < sizeof(CONFIG52))
        ABORTRUN("Modify: File corrupted, Re-load from distribution disk!");
    pc::seek(MENUFILE, SCANPOS);
    // The new menu keeps the date and time that COPYEXE gave it.
    pc::set_io_checks(false);
    int32_t STAMP = pc::get_ftime(MENUFILE);
    bool HAVESTAMP = pc::io_result() == 0;
    pc::set_io_checks(true);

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

    uint16_t M = pc::block_write(MENUFILE, &NEWCONFIG, sizeof(CONFIG52));
    if (M != sizeof(CONFIG52)) ABORTRUN("Write Error: Re-load from distribution disk!");
    if (HAVESTAMP) {
        pc::set_io_checks(false);
        pc::set_ftime(MENUFILE, STAMP);
        pc::io_result();  // a stamp that cannot be set is ignored, as in the copy
        pc::set_io_checks(true);
    }
    pc::close(MENUFILE);
}
