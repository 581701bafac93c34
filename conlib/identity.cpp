#include "identity.h"

#include "frames.h"
#include "pc/console.h"
#include "pc/cp437.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "scrstate.h"
#include "strutil.h"

ShortString<20> PROGNAME = "TAMBRIL";
ShortString<6> PROGVER = "2.00";
ShortString<13> PROGDATE = "07 Mar 1989";
ShortString<50> MAKERLINES[3] = {
    "Tarnwick Software Guild",
    "14 Ledgerstone Row, Suite 3",
    "Amberfold, Hallowmere County 40917",
};
ShortString<50> EXTRALINE;
bool BATCHRUN = false;
String255 ABORTMSG;

// The longest message whose box stays on the 80 columns.
static constexpr int MAXABORTLEN = 68;

// cp437 turns the literal into one byte per character, so the length that CENTERSTR uses equals
// the columns on screen.
String255 ENTERPROMPT() { return cp437(u8"»»══» Press \"ENTER\" to continue. «══««"); }
String255 CONTACTLINE() { return "For support and updates, please write to us at:"; }

// Character K of the current frame style.
static String255 FC(int K) { return String255(std::string_view(reinterpret_cast<const char*>(&FRAMECHARS[12 * (FRAMESTYLE - 1) + K]), 1)); }

static void SETATTR(int16_t ATTR) { pc::set_text_attr(static_cast<uint8_t>(ATTR)); }

// Reads keys until Enter; every other code, 0 and scan codes included, is ignored.
static void WAITENTER() {
    while (pc::read_key() != 13) {
    }
}

void SHOWHEADER() {
    int N = PROGNAME.length(), V = PROGVER.length(), D = PROGDATE.length(), M = MAKERLINES[0].length();
    // The 17 is five vertical bars plus 12 columns of padding and "Ver" text. The default strings
    // give 7 + 4 + 11 + 23 + 17 = 62, so X is 9. The four lengths may total at most 63 for the
    // banner to fit in 80 columns.
    int W = N + V + D + M + 17;
    int X = (81 - W) / 2;
    if (X < 1) X = 1;  // a banner of exactly 80 columns starts in column 1
    CLEARALL();

    String255 RUN = FC(4);
    SETATTR(FRAMECOLOR);
    pc::goto_xy(X, 1);
    pc::write_text(FC(0) + REPLICATE(RUN, N + 2) + FC(6) + REPLICATE(RUN, V + 6) + FC(6) +
                   REPLICATE(RUN, D + 2) + FC(6) + REPLICATE(RUN, M + 2) + FC(1));

    pc::goto_xy(X, 2);
    SETATTR(FRAMECOLOR);
    pc::write_text(FC(2));
    SETATTR(IDCOLOR);
    pc::write_text(" " + PROGNAME + " ");
    SETATTR(FRAMECOLOR);
    pc::write_text(FC(2));
    SETATTR(IDCOLOR);
    pc::write_text(" Ver " + PROGVER + " ");
    SETATTR(FRAMECOLOR);
    pc::write_text(FC(2));
    SETATTR(IDCOLOR);
    pc::write_text(" " + PROGDATE + " ");
    SETATTR(FRAMECOLOR);
    pc::write_text(FC(2));
    SETATTR(IDCOLOR);
    pc::write_text(" " + MAKERLINES[0] + " ");
    SETATTR(FRAMECOLOR);
    pc::write_text(FC(2));

    pc::goto_xy(X, 3);
    pc::write_text(FC(3) + REPLICATE(RUN, N + 2) + FC(7) + REPLICATE(RUN, V + 6) + FC(7) +
                   REPLICATE(RUN, D + 2) + FC(7) + REPLICATE(RUN, M + 2) + FC(5));

    pc::goto_xy(1, 4);
    SETATTR(BODYCOLOR);
}

void SHOWABOUT() {
    SAVESCREEN();
    int N = PROGNAME.length(), V = PROGVER.length(), D = PROGDATE.length();
    int B = N + V + D + 30;
    int X = 40 - B / 2;
    int I = B - 2;

    // The window's left edge is the box's left edge, so each line end returns to column X and the
    // rows line up. The goto_xy calls below are relative to it: (2, 2) is screen column X + 1, row
    // 9.
    pc::window(X, 8, 80, 25);
    SETATTR(FRAMECOLOR);
    String255 EDGE = REPLICATE(FC(4), static_cast<int16_t>(I));
    String255 BLANK = FC(2) + REPLICATE(" ", static_cast<int16_t>(I)) + FC(2);
    String255 DIVIDER = FC(8) + EDGE + FC(9);
    String255 ROWS[12];
    int COUNT = 0;
    ROWS[COUNT++] = FC(0) + EDGE + FC(1);  // row 8
    ROWS[COUNT++] = BLANK;                 // 9: identity
    ROWS[COUNT++] = DIVIDER;
    ROWS[COUNT++] = BLANK;                 // 11: credit
    ROWS[COUNT++] = DIVIDER;
    ROWS[COUNT++] = BLANK;                 // 13: contact
    ROWS[COUNT++] = DIVIDER;
    ROWS[COUNT++] = BLANK;                 // 15 to 17: maker and address
    ROWS[COUNT++] = BLANK;
    ROWS[COUNT++] = BLANK;
    // This row brings the total from 11 to 12, which fills ROWS completely; another row needs a
    // larger array.
    if (!EXTRALINE.empty()) ROWS[COUNT++] = BLANK;  // 18: extra line
    ROWS[COUNT++] = FC(3) + EDGE + FC(5);
    for (int R = 0; R < COUNT; ++R) {
        pc::write_text(ROWS[R]);
        pc::write_line_end();
    }

    SETATTR(IDCOLOR);
    pc::goto_xy(2, 2);
    pc::write_text(cp437(u8" «*» ") + PROGNAME + cp437(u8" «*» Version ") + PROGVER + cp437(u8" «*» ") +
                   PROGDATE + cp437(u8" «*» "));
    pc::goto_xy(2, 4);
    pc::write_text(CENTERSTR("Written and published by " + MAKERLINES[0], static_cast<int16_t>(I)));
    SETATTR(CONTACTCOLOR);
    pc::goto_xy(2, 6);
    pc::write_text(CENTERSTR(CONTACTLINE(), static_cast<int16_t>(I)));
    SETATTR(BODYCOLOR);
    for (int K = 0; K < 3; ++K) {
        pc::goto_xy(2, 8 + K);
        pc::write_text(CENTERSTR(MAKERLINES[K], static_cast<int16_t>(I)));
    }
    if (!EXTRALINE.empty()) {
        pc::goto_xy(2, 11);
        pc::write_text(CENTERSTR(EXTRALINE, static_cast<int16_t>(I)));
    }

    // STATUSLINE saves its window state in slot 0, so it leaves the state that SAVESCREEN put in
    // the stack's own slot alone.
    STATUSLINE(CENTERSTR(ENTERPROMPT(), 79));
    // PARKCURSOR pokes at screen coordinates but moves the cursor relative to the window, so the
    // two agree only in the whole-screen window.
    pc::window(1, 1, 80, 25);
    PARKCURSOR(80, 25);
    WAITENTER();
    RESTSCREEN();
}

void ABORTRUN(String255 MSG) {
    // The message is stored before the halt because control does not come back from it.
    if (BATCHRUN) {
        ABORTMSG = MSG;
        pc::halt(7);
    }
    if (MSG.length() > MAXABORTLEN) MSG = String255(MSG.view().substr(0, MAXABORTLEN));
    int L = MSG.length();
    pc::window(1, 1, 80, 25);
    // The window is L + 8 columns wide: seven for the arrow prefix, L for the text and one spare.
    // L = 20 gives columns 26 to 53. L = 68 gives 2 to 77 with the frame on 1 and 78; one
    // character more would push the frame off the left edge.
    int LEFT = (80 - L) / 2 - 4;
    int RIGHT = L + LEFT + 7;
    BOXWINDOW(static_cast<int16_t>(LEFT), 12, static_cast<int16_t>(RIGHT), 12, static_cast<uint8_t>(ABORTCOLOR),
              "Abort", static_cast<uint8_t>(ABORTCOLOR | 0x80));
    SETATTR(BODYCOLOR);
    pc::write_text(cp437(u8" »»══» ") + MSG);

    pc::window(1, 1, 80, 25);
    pc::goto_xy(1, 24);
    SETATTR(STATUSCOLOR);
    pc::write_text(CENTERSTR("Program: " + PROGNAME + "  Version: " + PROGVER + "  Date: " + PROGDATE, 79));
    STATUSLINE(CENTERSTR(ENTERPROMPT(), 79));
    PARKCURSOR(80, 25);
    WAITENTER();

    pc::set_text_attr(15);
    pc::window(1, 1, 80, 25);
    pc::clear_window();
    pc::halt(7);
}
