// A real program in a pseudo-terminal, watched through a terminal emulator.
//
//   vt::Options opt;
//   opt.program = "/path/to/pcdemo";
//   opt.env = {{"PCDEMO_DUMP", "/tmp/x/image"}};
//   vt::Session s(opt);                          // starts it in an 80 x 25 pty
//   ASSERT_TRUE(s.wait_for_text(1, "mode 3"));   // row 1 (1-based) contains it
//   s.mark();                                    // start counting output bytes
//   s.send_key(vt::Key::F1);                     // ESC O P, as xterm sends it
//   ASSERT_TRUE(s.wait_quiet(100));              // no output for 100 ms
//   size_t bytes = s.bytes_since_mark();         // what the key cost on the wire
//   vt::Cell c = s.cell(5, 2);                   // column 5, row 2 (1-based)
//   EXPECT_EQ(c.cp437, 0xC9);                    // the glyph as a CP437 byte
//   EXPECT_EQ(vt::pc_foreground(c), 14);         // colours in PC order
//   s.send("\x1b");                              // raw bytes
//   ASSERT_TRUE(s.wait_exit());                  // and it ends...
//   EXPECT_EQ(s.status().code, 0);
//   EXPECT_TRUE(s.terminal_restored());          // normal screen, cursor, termios
//
// Everything the program writes goes into a libvterm screen of the pty's size
// and is also recorded raw. The waits pump the output while they wait and,
// on timeout, fail with a message that shows the emulated screen. Nothing is
// answered on the program's behalf unless Options::answer_terminal is set.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vterm.h>

#include "pty_process.h"
#include "vt_erase.h"
#include "vt_palette.h"

namespace vt {

struct Options {
    std::string program;                 // path of the executable
    std::vector<std::string> args;       // argv[1..]
    std::string cwd;                     // working directory; empty: inherit
    // Added or replaced. COLORTERM is unset unless given here, so the
    // emulated terminal never takes the caller's 24-bit colour for its own.
    std::vector<std::pair<std::string, std::string>> env;
    std::string term = "xterm-256color";  // empty: TERM left unset
    bool no_color = false;               // sets NO_COLOR=1 (otherwise unset)
    int rows = 25;
    int cols = 80;
    // The emulator's default colours (what SGR 39 and 49 give), 0xRRGGBB;
    // -1: libvterm's own, light grey on black. LIGHT_FG and LIGHT_BG make
    // a light theme.
    long default_fg = -1, default_bg = -1;
    // Erases (and scrolls, insertions, deletions) fill in the pen's
    // background, as libvterm does; false: in the default background, as a
    // terminal without back_color_erase does.
    bool back_color_erase = true;
    // Write what the emulator would answer (device reports) back to the
    // program. Off: the answers are read from the emulator and dropped.
    bool answer_terminal = false;
    // Start the program as a job-control shell would: a stand-in shell leads
    // the session and the program runs in its own foreground process group.
    // Needed for SIGTSTP, which the kernel does not act on for a process
    // group without a parent in its session. The exit status is the
    // program's.
    bool job_control = false;
    // The program's locale: LC_ALL is set to it and LANG and the other LC_
    // variables are left out (empty: the environment's as it is). And the
    // encoding the emulated terminal reads: UTF-8, or any single-byte
    // codeset the C library converts (ISO-8859-1, ANSI_X3.4-1968); a byte
    // that is no character of it shows as U+FFFD.
    std::string locale = "C.UTF-8";
    std::string charset = "UTF-8";
};

// A light theme's default colours: dark grey on white.
inline constexpr long LIGHT_FG = 0x303030, LIGHT_BG = 0xFFFFFF;

// Keys as xterm sends them in its default (normal cursor key) mode.
enum class Key {
    Enter, Esc, Tab, Backspace, CtrlC,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Up, Down, Right, Left, Home, End, PgUp, PgDn, Ins, Del,
};
std::string_view key_bytes(Key key);

// One cell of the emulated screen as the emulator holds it.
struct Cell {
    char32_t ch = U' ';     // first code point; an erased cell reads as a space
    std::string utf8;       // the whole cell (combining marks included) in UTF-8
    int cp437 = -1;         // the CP437 byte that shows this glyph, -1 if none
    VTermColor fg{}, bg{};  // as libvterm reports: default, indexed or RGB
    // The colours as palette indexes in ANSI order (0-255); -1 the
    // terminal's default colour, -2 an RGB colour outside the 16.
    int fg_index = -1, bg_index = -1;
    // The colours sent as RGB values (0xRRGGBB; those that are one of the
    // 16 palette colours too); -1 for an indexed or default colour.
    long fg_rgb = -1, bg_rgb = -1;
    bool bold = false, underline = false, blink = false, reverse = false;
};

// The PC colour (0-15, PC order: 0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey, 8-15 bright) of a cell's foreground.
// The terminal's default foreground counts as 7. With `bold_is_bright`
// (an 8-colour terminal), bold with colours 0-7 counts as 8-15. An RGB
// colour counts when it is one of the emulator's 16 palette colours or
// exactly a PC colour's own RGB value (vt_palette.h), an entry 16-255 of
// the 256-colour palette when xterm shows it within a few steps of one.
// Returns -1 for any other colour.
int pc_foreground(const Cell& cell, bool bold_is_bright = false);
// The PC background colour (0-15) of a cell; the default background is 0.
int pc_background(const Cell& cell);
// The greatest distance, in steps of one channel, between a cell colour
// (foreground or background) and the PC colour it stands for: 0 for a
// basic palette entry, an exact RGB value or a default colour; -1 when it
// stands for none.
int colour_gap(const Cell& cell, bool background);
// ANSI colour order (black red green yellow blue magenta cyan white) to PC
// order and back; both work on 0-15, keeping the bright bit.
int ansi_to_pc(int ansi);
int pc_to_ansi(int pc);

class Session {
public:
    // Starts the program. Throws std::runtime_error when the pty or the
    // process cannot be made (a missing executable shows as exit code 127).
    explicit Session(Options options);
    // Kills the program (SIGKILL) if it still runs and reaps it.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    pid_t pid() const { return pty_->pid(); }  // the program's own process
    const Options& options() const { return options_; }

    // ---- Input ----
    void send(std::string_view bytes);  // raw bytes to the program
    void send_text(std::string_view utf8) { send(utf8); }
    void send_key(Key key) { send(key_bytes(key)); }
    void enter() { send_key(Key::Enter); }
    void esc() { send_key(Key::Esc); }
    void ctrl_c() { send_key(Key::CtrlC); }

    // ---- Output ----
    // Reads what the program wrote, waiting at most `timeout_ms` for the
    // first bytes (0: only what is there). Also reaps the program if it
    // ended. Returns the number of bytes read.
    size_t pump(int timeout_ms = 0);
    size_t bytes_total() const { return raw_.size(); }
    void mark() { mark_ = raw_.size(); }
    size_t bytes_since_mark() const { return raw_.size() - mark_; }
    const std::string& raw_output() const { return raw_; }
    std::string output_since_mark() const { return raw_.substr(mark_); }

    // ---- Waits (each pumps; failure messages show the screen) ----
    // Until row `row` (1-25; 0: any row) contains `utf8`.
    testing::AssertionResult wait_for_text(int row, std::string_view utf8,
                                           int timeout_ms = 5000);
    // Until no output came for `quiet_ms`.
    testing::AssertionResult wait_quiet(int quiet_ms = 150, int timeout_ms = 5000);
    // Until the program ended; then status() tells how.
    testing::AssertionResult wait_exit(int timeout_ms = 5000);
    // Until `done()` holds; `what` names the condition in the failure message.
    testing::AssertionResult wait_until(const std::function<bool()>& done,
                                        std::string_view what, int timeout_ms = 5000);
    const ExitStatus& status() const { return pty_->status(); }

    // ---- The emulated screen (columns and rows from 1, as on the PC) ----
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    Cell cell(int col, int row) const;
    std::string row_text(int row) const;  // UTF-8, trailing blanks removed
    std::string screen_text() const;      // all rows, numbered, cursor marked
    int cursor_col() const;               // 1-based
    int cursor_row() const;
    bool cursor_visible() const { return cursor_visible_; }
    bool alt_screen() const { return alt_screen_; }
    int bells() const { return bells_; }

    // ---- The pty ----
    // New size: the emulator follows and the kernel sends SIGWINCH to the
    // program's foreground process group.
    void resize(int rows, int cols);
    void signal(int sig);  // to the program
    bool stopped() const;  // the program is stopped (by SIGTSTP or the like)
    // Terminal modes of the pty before the start and now.
    const termios& termios_before() const { return pty_->termios_before(); }
    termios termios_now() const;
    // Normal screen, cursor visible and the pty's modes as before the start.
    testing::AssertionResult terminal_restored() const;

private:
    void start();
    void feed(const char* data, size_t n);
    void set_charset();
    testing::AssertionResult timeout_failure(std::string_view what, int timeout_ms) const;

    static int cb_movecursor(VTermPos pos, VTermPos oldpos, int visible, void* user);
    static int cb_settermprop(VTermProp prop, VTermValue* val, void* user);
    static int cb_bell(void* user);

    Options options_;
    std::unique_ptr<PtyProcess> pty_;  // the program; the pty's own side kept open

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int rows_ = 25, cols_ = 80;
    bool cursor_visible_ = true;
    bool alt_screen_ = false;
    int bells_ = 0;

    DefaultColourErase no_bce_;
    std::string raw_;
    size_t mark_ = 0;
    // Bytes 0x80-0xFF of a single-byte terminal encoding as UTF-8.
    std::string high_bytes_[128];
    bool single_byte_ = false;
};

// UTF-8 encoding of one code point.
std::string utf8_of(char32_t c);

// All rows, each filled to 80 columns, as one text (a wrapped line reads whole).
inline std::string joined_screen(const Session& s) {
    std::string all;
    for (int r = 1; r <= s.rows(); ++r) {
        std::string row = s.row_text(r);
        int cols = 0;
        for (unsigned char c : row) cols += (c & 0xC0) != 0x80;
        all += row + std::string(cols < 80 ? 80 - cols : 0, ' ');
    }
    return all;
}

}  // namespace vt
