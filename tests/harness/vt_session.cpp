/*
 * Runs a program in a pseudo-terminal and keeps a libvterm screen of what it draws, so that tests
 * can send keys and check text, colours, cursor and terminal modes. Output travels one way: pump
 * reads the pty, and feed records the raw bytes, converts them if needed and writes them to the
 * emulator. The waits are loops around pump. The screen getters are const and never pump, so they
 * show the state as of the last read. Colours leave the emulator as ANSI palette indexes or RGB
 * values and are then matched to PC colours.
 */
#include "vt_session.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include <iconv.h>

#include "pc/cp437.h"

// POSIX defines this variable but leaves it to the program to declare it.
extern char** environ;

namespace vt {

namespace {

using Clock = std::chrono::steady_clock;

int elapsed_ms(Clock::time_point since) {
    // The cast rounds down, so a wait measured with this never counts a millisecond that has not
    // fully passed.
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Bytes shown the way a person reads an escape sequence: ESC as \e, other
// controls as \xNN.
std::string escaped(std::string_view bytes) {
    std::string out;
    // The unsigned type matters: as a signed char, a byte such as 0xE2 would be negative and pass
    // the test for controls below 0x20.
    for (unsigned char c : bytes) {
        if (c == 0x1B) {
            out += "\\e";
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int cp437_byte_of(char32_t c) {
    if (c == U' ') return 0x20;  // 0x00 shows as a blank too; a blank reads as 0x20
    // The first match wins, so a code point listed twice gives its lowest byte. U+2554, the double
    // top left corner, gives 0xC9.
    for (int b = 1; b < 256; ++b)
        if (CP437_UNICODE[b] == c) return b;
    return -1;
}

// Index into the emulator's palette for a colour: 0-255, -1 for the
// terminal's default, -2 for an RGB colour that is none of the 16.
int palette_index(VTermState* state, const VTermColor& c, bool foreground) {
    // This test comes first because libvterm marks a default colour with a flag beside its RGB or
    // indexed form. Tested later, a default would be taken for an explicit colour.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    // An RGB colour equal to one of the first 16 palette entries is reported as that entry, the
    // lowest index if several are equal. The entries are read from the emulator's state, not from
    // a fixed table.
    for (int i = 0; i < 16; ++i) {
        VTermColor p;
        vterm_state_get_palette_color(state, i, &p);
        if (VTERM_COLOR_IS_RGB(&p) && p.rgb.red == c.rgb.red && p.rgb.green == c.rgb.green &&
            p.rgb.blue == c.rgb.blue)
            return i;
    }
    return -2;
}

}  // namespace

// ---------------------------------------------------------------- keys ---

std::string_view key_bytes(Key key) {
    // There is no default case, so a compiler that checks switches can point out a Key added
    // without its bytes. The views refer to string literals and stay valid for the whole run. A
    // hex escape takes in every hex digit after it, so a sequence with A-F or a digit right behind
    // \x1b would have to be split into two literals.
    switch (key) {
    case Key::Enter: return "\r";
    case Key::Esc: return "\x1b";
    case Key::Tab: return "\t";
    case Key::Backspace: return "\x7f";
    case Key::CtrlC: return "\x03";
    case Key::F1: return "\x1bOP";
    case Key::F2: return "\x1bOQ";
    case Key::F3: return "\x1bOR";
    case Key::F4: return "\x1bOS";
    // From here the function keys are numbered sequences, and the numbers have gaps: 16 is skipped
    // between F5 and F6, and 22 between F10 and F11.
    case Key::F5: return "\x1b[15~";
    case Key::F6: return "\x1b[17~";
    case Key::F7: return "\x1b[18~";
    case Key::F8: return "\x1b[19~";
    case Key::F9: return "\x1b[20~";
    case Key::F10: return "\x1b[21~";
    case Key::F11: return "\x1b[23~";
    case Key::F12: return "\x1b[24~";
    case Key::Up: return "\x1b[A";
    case Key::Down: return "\x1b[B";
    case Key::Right: return "\x1b[C";
    case Key::Left: return "\x1b[D";
    case Key::Home: return "\x1b[H";
    case Key::End: return "\x1b[F";
    case Key::PgUp: return "\x1b[5~";
    case Key::PgDn: return "\x1b[6~";
    case Key::Ins: return "\x1b[2~";
    case Key::Del: return "\x1b[3~";
    }
    return {};
}

// -------------------------------------------------------------- colours ---

int ansi_to_pc(int ansi) {
    static constexpr int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (ansi < 0 || ansi > 15) return -1;
    // The low three bits pick the hue and bit 3, the bright bit, is carried over. ANSI 11: 11 & 7
    // = 3, order[3] = 6, 6 | 8 = 14.
    return order[ansi & 7] | (ansi & 8);
}

int pc_to_ansi(int pc) {
    // The swap of blue and red, cyan and brown is its own inverse.
    return ansi_to_pc(pc);
}

namespace {

// Entries 16-255 within this many steps of a PC colour stand for it.
constexpr int CUBE_TOLERANCE = 10;

// The PC colour an explicit colour stands for (see pc_foreground); -1 none.
int pc_colour_of(int index, long rgb) {
    // The index decides before the RGB value does, so an RGB colour that palette_index matched to
    // a basic entry is mapped by that entry. Index -2 falls through to the exact RGB match.
    // Callers deal with -1, the default colour, beforehand.
    if (index >= 0 && index < 16) return ansi_to_pc(index);
    if (index >= 16) return pc_colour_near(xterm_palette_rgb(index), CUBE_TOLERANCE);
    if (rgb >= 0) return pc_colour_near(static_cast<uint32_t>(rgb), 0);
    return -1;
}

}  // namespace

int pc_foreground(const Cell& cell, bool bold_is_bright) {
    int pc = cell.fg_index == -1 ? 7 : pc_colour_of(cell.fg_index, cell.fg_rgb);
    // This has to come before the bold step: -1 is below 8 too, and -1 + 8 would turn an unknown
    // colour into 7, light grey.
    if (pc < 0) return -1;
    // The default foreground takes part as well: it counts as 7, so bold makes it 15.
    if (bold_is_bright && cell.bold && pc < 8) pc += 8;
    return pc;
}

int pc_background(const Cell& cell) {
    return cell.bg_index == -1 ? 0 : pc_colour_of(cell.bg_index, cell.bg_rgb);
}

int colour_gap(const Cell& cell, bool background) {
    const int index = background ? cell.bg_index : cell.fg_index;
    const long rgb = background ? cell.bg_rgb : cell.fg_rgb;
    // Basic entries stand for their PC colour by definition, whatever shade the emulator gives
    // them, so their gap is 0 without any comparison.
    if (index == -1 || (index >= 0 && index < 16)) return 0;
    const int pc = pc_colour_of(index, rgb);
    if (pc < 0) return -1;
    // Only entries 16-255 can give a gap above 0 here, up to CUBE_TOLERANCE. An RGB colour gets
    // this far only on an exact match.
    return channel_gap(index >= 16 ? xterm_palette_rgb(index) : static_cast<uint32_t>(rgb), PC_PALETTE[pc]);
}

std::string utf8_of(char32_t c) {
    std::string s;
    append_utf8(s, c);
    return s;
}

// -------------------------------------------------------------- session ---

Session::Session(Options options) : options_(std::move(options)) {
    rows_ = options_.rows;
    cols_ = options_.cols;
    vt_ = vterm_new(rows_, cols_);
    if (!vt_) throw std::runtime_error("vt::Session: vterm_new failed");
    vterm_set_utf8(vt_, 1);
    if (options_.default_fg >= 0 || options_.default_bg >= 0) {
        VTermState* state = vterm_obtain_state(vt_);
        VTermColor fg, bg;
        // Both defaults are read first because they are set as a pair: an option left at -1 then
        // keeps libvterm's own colour.
        vterm_state_get_default_colors(state, &fg, &bg);
        auto rgb = [](VTermColor& c, long v) {
            if (v >= 0) vterm_color_rgb(&c, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        };
        rgb(fg, options_.default_fg);
        rgb(bg, options_.default_bg);
        vterm_state_set_default_colors(state, &fg, &bg);
    }
    screen_ = vterm_obtain_screen(vt_);
    set_charset();
    // libvterm keeps no second buffer unless asked, and a program's switch to the alternate screen
    // would then have no effect.
    vterm_screen_enable_altscreen(screen_, 1);
    // libvterm keeps the pointer: the table lives as long as the program.
    static const VTermScreenCallbacks callbacks = [] {
        // The value-initialised struct leaves the other callbacks null, and libvterm skips those.
        VTermScreenCallbacks cb{};
        cb.movecursor = &Session::cb_movecursor;
        cb.settermprop = &Session::cb_settermprop;
        cb.bell = &Session::cb_bell;
        return cb;
    }();
    // The callbacks get this pointer back as their user argument, so a Session must stay at its
    // address. They are installed before the program starts, so no change of cursor visibility or
    // screen goes unseen.
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
    try {
        start();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the emulator has
        // to be freed here.
        vterm_free(vt_);
        throw;
    }
}

Session::~Session() {
    pty_.reset();  // the program killed and reaped
    if (vt_) vterm_free(vt_);
}

void Session::start() {
    // The environment: the caller's, with what the options decide replaced.
    std::vector<std::string> env;
    // Says whether an inherited entry must be dropped. Without this the old value would stand in
    // the list ahead of the new one, and getenv usually returns the first. LINES and COLUMNS go
    // because curses programs take them over the pty's real size.
    auto overridden = [&](std::string_view entry) {
        std::string_view name = entry.substr(0, entry.find('='));
        if (name == "TERM" || name == "NO_COLOR" || name == "LINES" || name == "COLUMNS" || name == "COLORTERM")
            return true;
        if (!options_.locale.empty() && (name == "LANG" || name.substr(0, 3) == "LC_")) return true;
        for (auto& [k, v] : options_.env)
            if (name == k) return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!overridden(*e)) env.emplace_back(*e);
    if (!options_.term.empty()) env.push_back("TERM=" + options_.term);
    if (options_.no_color) env.emplace_back("NO_COLOR=1");
    if (!options_.locale.empty()) env.push_back("LC_ALL=" + options_.locale);
    for (auto& [k, v] : options_.env) env.push_back(k + "=" + v);

    PtySpawn spawn;
    spawn.program = options_.program;
    spawn.args = options_.args;
    spawn.cwd = options_.cwd;
    spawn.env = std::move(env);
    spawn.rows = rows_;
    spawn.cols = cols_;
    spawn.job_control = options_.job_control;
    spawn.keep_terminal = true;  // output is never lost and the modes can be read
    pty_ = std::make_unique<PtyProcess>(spawn);
}

void Session::send(std::string_view bytes) { pty_->write(bytes); }

// The emulator decodes UTF-8 only (its line-drawing set included): a
// single-byte encoding reaches it converted.
void Session::set_charset() {
    const std::string& name = options_.charset;
    std::string plain;
    // Case, hyphens and underscores are ignored for the comparison only, so "utf-8" and "UTF_8"
    // both count as UTF-8. iconv_open gets the name as it was given.
    for (char c : name)
        if (c != '-' && c != '_') plain += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (plain == "UTF8") return;
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("vt::Session: no charset " + name);
    single_byte_ = true;
    for (int i = 0; i < 128; ++i) {
        char in = static_cast<char>(0x80 + i), out[8];
        char *ip = &in, *op = out;
        size_t il = 1, ol = sizeof out;
        // Puts the converter back in its initial state, so that a byte that failed cannot affect
        // the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0;
        // For ISO-8859-1, byte 0xE9 is entry 105 and holds C3 A9. A byte with no conversion holds
        // the UTF-8 form of U+FFFD; for a 7-bit codeset that is all 128 entries.
        high_bytes_[i] = ok ? std::string(out, static_cast<size_t>(op - out)) : "\xEF\xBF\xBD";
    }
    iconv_close(cd);
}

void Session::feed(const char* data, size_t n) {
    // Recorded before any conversion, so bytes_since_mark counts what the program really sent.
    raw_.append(data, n);
    std::string_view text(data, n);
    // Declared outside the block because text may become a view of it and is used until the end of
    // the write.
    std::string utf8;
    if (single_byte_) {
        for (size_t i = 0; i < n; ++i) {
            auto b = static_cast<unsigned char>(data[i]);
            if (b < 0x80) utf8 += data[i];
            else utf8 += high_bytes_[b - 0x80];
        }
        text = utf8;
    }
    if (options_.back_color_erase) {
        vterm_input_write(vt_, text.data(), text.size());
    } else {
        std::string fed;
        no_bce_.filter(text, fed);
        vterm_input_write(vt_, fed.data(), fed.size());
    }
    // The emulator's answers (device reports and the like).
    char answer[256];
    size_t got;
    // The answers are read even when they are not sent, which empties the emulator's buffer and
    // keeps old answers from piling up.
    while ((got = vterm_output_read(vt_, answer, sizeof answer)) > 0)
        if (options_.answer_terminal) send(std::string_view(answer, got));
}

size_t Session::pump(int timeout_ms) {
    std::string got;
    size_t total = pty_->read(got, timeout_ms);
    if (total > 0) feed(got.data(), got.size());
    pty_->poll_exit();
    return total;
}

testing::AssertionResult Session::timeout_failure(std::string_view what, int timeout_ms) const {
    std::string tail = raw_.size() > 400 ? raw_.substr(raw_.size() - 400) : raw_;
    return testing::AssertionFailure()
           << "timed out after " << timeout_ms << " ms waiting for " << what << "; the program "
           << status().describe() << "; " << raw_.size() << " bytes of output, ending in:\n"
           << escaped(tail) << "\nThe screen:\n"
           << screen_text();
}

testing::AssertionResult Session::wait_until(const std::function<bool()>& done,
                                             std::string_view what, int timeout_ms) {
    auto start = Clock::now();
    for (;;) {
        // Reading and testing come before the time check, so the condition is tested at least once
        // even with a timeout of 0, and once more after the last wait.
        pump(0);
        if (done()) return testing::AssertionSuccess();
        int left = timeout_ms - elapsed_ms(start);
        if (left <= 0) return timeout_failure(what, timeout_ms);
        // The wait is cut into slices of at most 10 ms because a condition may come true without
        // output, as when the program ends.
        pump(left < 10 ? left : 10);
    }
}

testing::AssertionResult Session::wait_for_text(int row, std::string_view utf8, int timeout_ms) {
    auto shows = [&] {
        // Rows are searched one at a time and without their trailing blanks, so text that wraps
        // onto the next row, or that ends in spaces at the end of a row, is not found.
        if (row > 0) return row_text(row).find(utf8) != std::string::npos;
        for (int r = 1; r <= rows_; ++r)
            if (row_text(r).find(utf8) != std::string::npos) return true;
        return false;
    };
    std::string what = "\"" + std::string(utf8) + "\" " +
                       (row > 0 ? "on row " + std::to_string(row) : std::string("on the screen"));
    return wait_until(shows, what, timeout_ms);
}

testing::AssertionResult Session::wait_quiet(int quiet_ms, int timeout_ms) {
    auto start = Clock::now();
    auto last = Clock::now();
    for (;;) {
        // The timeout is tested before the quiet time, so timeout_ms must be greater than quiet_ms
        // or the wait fails even on a silent program.
        int left = timeout_ms - elapsed_ms(start);
        if (left <= 0)
            return timeout_failure(std::to_string(quiet_ms) + " ms without output", timeout_ms);
        int slice = quiet_ms - elapsed_ms(last);
        if (slice <= 0) return testing::AssertionSuccess();
        // Output restarts the quiet period, which otherwise counts from the call. With 150 ms
        // asked for and the last output after 100 ms, the wait succeeds at about 250 ms.
        if (pump(slice < left ? slice : left) > 0) last = Clock::now();
    }
}

testing::AssertionResult Session::wait_exit(int timeout_ms) {
    testing::AssertionResult r =
        wait_until([this] { return status().ended; }, "the program to end", timeout_ms);
    // The pty keeps what the program wrote before it ended (we hold the
    // slave side open), so this reads all of it.
    while (pump(0) > 0) {
    }
    return r;
}

// ---------------------------------------------------------------- screen ---

Cell Session::cell(int col, int row) const {
    Cell c;
    // Outside the screen the result is a default Cell. Its utf8 is empty, while an erased cell on
    // the screen has a single space.
    if (col < 1 || col > cols_ || row < 1 || row > rows_) return c;
    VTermScreenCell sc;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &sc);
    c.utf8.clear();
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && sc.chars[i] != 0; ++i)
        c.utf8 += utf8_of(sc.chars[i]);
    c.ch = sc.chars[0] ? sc.chars[0] : U' ';
    if (c.utf8.empty()) c.utf8 = " ";
    // A cell with combining marks is longer than its first code point alone and matches no single
    // CP437 byte: e with U+0301 is 3 bytes against 1, so it gives -1.
    c.cp437 = c.utf8.size() == utf8_of(c.ch).size() ? cp437_byte_of(c.ch) : -1;
    c.fg = sc.fg;
    c.bg = sc.bg;
    VTermState* state = vterm_obtain_state(vt_);
    c.fg_index = palette_index(state, sc.fg, true);
    c.bg_index = palette_index(state, sc.bg, false);
    // Default colours are ruled out explicitly because libvterm can hold them in RGB form too.
    auto rgb_of = [](const VTermColor& colour) {
        return VTERM_COLOR_IS_RGB(&colour) && !VTERM_COLOR_IS_DEFAULT_FG(&colour) && !VTERM_COLOR_IS_DEFAULT_BG(&colour)
                   ? long{colour.rgb.red} << 16 | long{colour.rgb.green} << 8 | colour.rgb.blue
                   : -1L;
    };
    c.fg_rgb = rgb_of(sc.fg);
    c.bg_rgb = rgb_of(sc.bg);
    c.bold = sc.attrs.bold;
    c.underline = sc.attrs.underline != 0;
    c.blink = sc.attrs.blink;
    c.reverse = sc.attrs.reverse;
    return c;
}

std::string Session::row_text(int row) const {
    std::string s;
    if (row < 1 || row > rows_) return s;
    for (int col = 1; col <= cols_; ++col) {
        VTermScreenCell sc;
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &sc);
        if (sc.chars[0] == 0xFFFFFFFF) continue;  // right half of a wide glyph
        s += cell(col, row).utf8;
    }
    size_t end = s.find_last_not_of(' ');
    // On a blank row nothing but spaces is found, and the erase starts at 0 and leaves an empty
    // string.
    s.erase(end == std::string::npos ? 0 : end + 1);
    return s;
}

std::string Session::screen_text() const {
    std::string s;
    char buf[128];
    std::snprintf(buf, sizeof buf, "    +%s+\n", std::string(static_cast<size_t>(cols_), '-').c_str());
    std::string rule = buf;
    s += rule;
    for (int row = 1; row <= rows_; ++row) {
        std::string text = row_text(row);
        size_t glyphs = 0;
        // Counts code points by skipping UTF-8 continuation bytes (10xxxxxx), so the three bytes
        // E2 95 94 count once.
        for (unsigned char ch : text)
            if ((ch & 0xC0) != 0x80) ++glyphs;
        std::snprintf(buf, sizeof buf, "%3d |", row);
        s += buf;
        s += text;
        // Combining marks are counted too, so the count can exceed the width. Without the test the
        // unsigned subtraction would wrap to a huge length.
        if (glyphs < static_cast<size_t>(cols_)) s += std::string(cols_ - glyphs, ' ');
        s += "|\n";
    }
    s += rule;
    std::snprintf(buf, sizeof buf, "cursor at column %d, row %d, %s; %s screen\n", cursor_col(),
                  cursor_row(), cursor_visible_ ? "visible" : "hidden",
                  alt_screen_ ? "alternate" : "normal");
    s += buf;
    return s;
}

int Session::cursor_col() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

int Session::cursor_row() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

// Nothing is stored here: cursor_col and cursor_row ask the emulator's state when called.
int Session::cb_movecursor(VTermPos, VTermPos, int, void*) { return 1; }

int Session::cb_settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<Session*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = val->boolean;
    if (prop == VTERM_PROP_ALTSCREEN) self->alt_screen_ = val->boolean;
    return 1;
}

int Session::cb_bell(void* user) {
    ++static_cast<Session*>(user)->bells_;
    return 1;
}

// ------------------------------------------------------------------- pty ---

void Session::resize(int rows, int cols) {
    pump(0);  // what came before is laid out at the old size
    pty_->resize(rows, cols);
    rows_ = rows;
    cols_ = cols;
    // Nothing is read between resizing the pty and this call, so what the program redraws on
    // SIGWINCH waits in the pty and is laid out at the new size.
    vterm_set_size(vt_, rows, cols);
}

void Session::signal(int sig) { pty_->signal(sig); }

bool Session::stopped() const { return pty_->stopped(); }

termios Session::termios_now() const { return pty_->termios_now(); }

// Gathers every difference into one message instead of stopping at the first. It does not pump, so
// the program's last output must have been read before, as wait_exit does.
testing::AssertionResult Session::terminal_restored() const {
    std::string problems;
    if (alt_screen_) problems += "the alternate screen is still on; ";
    if (!cursor_visible_) problems += "the cursor is still hidden; ";
    termios now = termios_now();
    const termios& was = termios_before();
    char buf[128];
    auto flags = [&](const char* name, tcflag_t a, tcflag_t b) {
        if (a == b) return;
        std::snprintf(buf, sizeof buf, "%s was %#o, now %#o; ", name, a, b);
        problems += buf;
    };
    flags("c_iflag", was.c_iflag, now.c_iflag);
    flags("c_oflag", was.c_oflag, now.c_oflag);
    flags("c_cflag", was.c_cflag, now.c_cflag);
    flags("c_lflag", was.c_lflag, now.c_lflag);
    for (int i = 0; i < NCCS; ++i) {
        if (was.c_cc[i] == now.c_cc[i]) continue;
        std::snprintf(buf, sizeof buf, "c_cc[%d] was %d, now %d; ", i, was.c_cc[i], now.c_cc[i]);
        problems += buf;
    }
    if (problems.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the terminal is not as it was: " << problems
                                       << "\nThe screen:\n"
                                       << screen_text();
}

}  // namespace vt
