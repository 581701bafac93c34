/*
 * Moves the document lines in TXTEQU to and from the text file named by TMPPATH, with TXTFILE as
 * the shared file variable. Both line readers expect TXTFILE to be open and leave closing it to
 * their caller. They leave the index of the last line read in KEX, and FILLPAGES continues from
 * there, so nothing may change KEX in between. Where a file may fail to open, the I/O checks are
 * switched off and io_result is fetched instead.
 */
#include "textio.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "browser.h"
#include "docrecord.h"
#include "dos/program_file.h"
#include "pc/cp437.h"
#include "pc/static_init.h"
#include "rt/runtime.h"
#include "screen.h"

PC_CONSTINIT_STRINGS dos::DosFile TXTFILE;

bool FILEOF(String255 PATHNAME) {
    if (PATHNAME.empty()) return false;
    dos::DosFile TSTFILE;
    dos::assign(TSTFILE, PATHSTR(PATHNAME).view());
    // The caller's setting is put back at the end, so the probe can be used whether checks are on
    // or off.
    bool checks = dos::io_checks();
    dos::set_io_checks(false);
    dos::reset(TSTFILE, 128);
    bool opened = dos::io_result() == 0;
    bool closed = false;
    if (opened) {
        dos::close(TSTFILE);
        closed = dos::io_result() == 0;
    }
    dos::set_io_checks(checks);
    return opened && closed;
}

void DUMPTEXT() {
    DISPLAYSTATUS(cp437(u8" »»══» Dumping Text To: ") + TMPPATH);
    PATHSTR BAKPATH = TMPNAME + ".BAK";
    // The viewer's own executable, under either name, is never erased or
    // renamed: the text cannot be created then.
    if (dos::is_program_file(BAKPATH.view()) || dos::is_program_file(TMPPATH.view())) {
        DISPLAYERROR(cp437(u8" »»══» Error: Unable to open: ") + TMPPATH);
        return;
    }
    dos::DosFile BAKFILE;
    dos::assign(BAKFILE, BAKPATH.view());
    // The old backup goes first, because a DOS rename does not replace an existing file.
    if (FILEOF(BAKPATH)) dos::erase(BAKFILE);
    dos::assign(TXTFILE, TMPPATH.view());
    if (FILEOF(TMPPATH)) dos::rename(TXTFILE, BAKPATH.view());
    // Names the file again after the rename, so that the new text is created under TMPPATH and not
    // as the backup.
    dos::assign(TXTFILE, TMPPATH.view());
    dos::set_io_checks(false);
    dos::text_rewrite(TXTFILE);
    int result = dos::io_result();
    dos::set_io_checks(true);
    if (result != 0) {
        DISPLAYERROR(cp437(u8" »»══» Error: Unable to open: ") + TMPPATH);
        return;
    }
    // MAXENT is the last index, not a count: MAXENT + 1 lines are written, and KEX ends one past
    // it.
    for (KEX = 0; KEX <= MAXENT; ++KEX) dos::write_line(TXTFILE, TXTEQU[KEX].view());
    dos::close(TXTFILE);
}

void LOADTEXT() {
    DISPLAYSTATUS(cp437(u8" »»══» Loading Text From: ") + TMPPATH);
    dos::assign(TXTFILE, TMPPATH.view());
    dos::set_io_checks(false);
    dos::text_reset(TXTFILE);
    int result = dos::io_result();
    dos::set_io_checks(true);
    if (result != 0) {
        DISPLAYERROR(cp437(u8" »»══» File Not Found: ") + TMPPATH + ", Press \"ENTER\".");
        // Whatever key dismissed the message, the caller finds ENTK. The document is still
        // untouched here.
        KBKEY = ENTK;
        return;
    }
    READTEXT();
    // Text left over means READTEXT stopped at LASTLINE. This only warns; the lines that fitted
    // are kept.
    if (!dos::eof(TXTFILE)) DISPLAYERROR(cp437(u8" »»══» Warning: Text may be lost!  Press \"ENTER\"."));
    dos::close(TXTFILE);
    FILLPAGES();
}

void READTEXT() {
    KEX = -1;
    while (!dos::eof(TXTFILE) && KEX < LASTLINE) {
        KEX = KEX + 1;
        dos::read_line(TXTFILE, TXTEQU[KEX]);
    }
}

// Each line as read, before the text is known to be UTF-8 or not: room
// for 79 characters of four bytes each, and a byte-order mark.
static constexpr int RAWCAPACITY = 79 * 4 + 3;
// All lines wait here undecoded, since a malformed byte in the last one still decides how the
// first is taken.
static uint8_t RAWLINE[LASTLINE + 1][RAWCAPACITY];
static int RAWLENGTH[LASTLINE + 1];

int READSYSTEMTEXT(bool UTF8) {
    pc::Utf8Check CHECK;
    KEX = -1;
    while (!dos::eof(TXTFILE) && KEX < LASTLINE) {
        KEX = KEX + 1;
        RAWLENGTH[KEX] = dos::read_system_line(TXTFILE, RAWLINE[KEX], RAWCAPACITY, CHECK);
    }
    bool DECODE = UTF8 && CHECK.valid();
    int LOSSYLINE = 0;
    for (int LINE = 0; LINE <= KEX; ++LINE) {
        std::string_view RAW(reinterpret_cast<const char*>(RAWLINE[LINE]), static_cast<size_t>(RAWLENGTH[LINE]));
        LINESTR& TEXT = TXTEQU[LINE];
        if (!DECODE) {
            TEXT.len = static_cast<uint8_t>(std::min<size_t>(RAW.size(), LINESTR::capacity));
            std::memcpy(TEXT.ch, RAW.data(), TEXT.len);
            continue;
        }
        if (LINE == 0 && RAW.starts_with("\xEF\xBB\xBF")) RAW.remove_prefix(3);
        bool LOSSY = false;
        TEXT.len = static_cast<uint8_t>(pc::utf8_to_cp437(RAW, TEXT.ch, LINESTR::capacity, LOSSY));
        // Only the first such line is kept, counted from 1 so that 0 can mean none.
        if (LOSSY && LOSSYLINE == 0) LOSSYLINE = LINE + 1;
    }
    return LOSSYLINE;
}

void FILLPAGES() {
    while (KEX < PAGELINES) {
        KEX = KEX + 1;
        TXTEQU[KEX].len = 0;
    }
    // From PAGELINES + 1 this runs on to 2 * PAGELINES, or stops at LASTLINE; a KEX already on a
    // multiple adds nothing.
    while (KEX % PAGELINES != 0 && KEX < LASTLINE) {
        KEX = KEX + 1;
        TXTEQU[KEX].len = 0;
    }
    MAXENT = KEX;
    UPDATED = true;
}
