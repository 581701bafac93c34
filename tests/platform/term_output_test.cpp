// The output optimiser against a real terminal emulator: its bytes for a
// terminal type (capabilities from that type's terminfo entry) go into
// libvterm, and every cell the emulator shows is compared with the screen
// image; other cases check what a change costs in bytes.
#include "terminal/term_output.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../harness/vt_erase.h"
#include "../harness/vt_palette.h"
#include "pc/cp437.h"
#include "pc/video.h"

namespace {

using term::Palette;
using pc::SCREEN_COLS;
using pc::SCREEN_ROWS;

// The capabilities of terminal type `term` as the backend takes them: from
// its terminfo entry, or the built-in ones for an xterm-family name this
// machine has no entry for.
term::TermCaps caps_of(const char* term) {
    term::TermCaps caps;
    EXPECT_TRUE(term::terminal_caps(term, caps)) << "no capabilities for " << term;
    return caps;
}

// True when terminfo has no entry for `term`.
bool no_entry(const char* term) {
    term::TermCaps caps;
    bool missing = !term::load_terminfo(term, caps);
    return missing;
}

struct Image {
    uint8_t bytes[pc::SCREEN_BYTES];
    Image() { fill(' ', 0x07); }
    void fill(uint8_t ch, uint8_t attr) {
        for (int i = 0; i < pc::SCREEN_BYTES; i += 2) bytes[i] = ch, bytes[i + 1] = attr;
    }
    void put(int row, int col, uint8_t ch, uint8_t attr) {
        bytes[(row * SCREEN_COLS + col) * 2] = ch;
        bytes[(row * SCREEN_COLS + col) * 2 + 1] = attr;
    }
    void text(int row, int col, uint8_t attr, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) put(row, col + static_cast<int>(i), static_cast<uint8_t>(s[i]), attr);
    }
    uint8_t ch(int row, int col) const { return bytes[(row * SCREEN_COLS + col) * 2]; }
    uint8_t attr(int row, int col) const { return bytes[(row * SCREEN_COLS + col) * 2 + 1]; }
    // Rows top..bottom moved by `lines` (positive: up), as the console does;
    // the rows that come in are left as they were.
    void shift(int top, int bottom, int lines) {
        uint8_t* row0 = bytes + top * SCREEN_COLS * 2;
        const size_t row_bytes = SCREEN_COLS * 2;
        int height = bottom - top + 1;
        if (lines > 0) std::memmove(row0, row0 + lines * row_bytes, (height - lines) * row_bytes);
        else std::memmove(row0 - lines * row_bytes, row0, (height + lines) * row_bytes);
    }
};

int ansi_to_pc(int ansi) {
    static const int PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return PC[ansi & 7] + (ansi & 8);
}

bool blank_glyph(char32_t c) { return c == U' ' || c == 0x00A0; }

// The PC colour a cell's colour stands for, as a terminal with `palette`
// must send it: -1 the terminal's default; -2 a colour of the wrong kind
// (`problem` says which). On 8 and 16 colours one of the 16 basic entries;
// on 256 an entry of the cube or the grey ramp within a few steps of a PC
// colour's RGB (as xterm shows that entry); on 24-bit colour exactly a PC
// colour's RGB value.
int pc_colour_of(VTermState* state, const VTermColor& c, bool fg, term::Palette palette, std::string& problem) {
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    const bool wide = palette == term::Palette::Colors256 || palette == term::Palette::Direct;
    uint32_t value = 0;
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        const int index = c.indexed.idx;
        if (palette == term::Palette::Direct) {
            problem = "palette entry " + std::to_string(index) + " on 24-bit colour";
            return -2;
        }
        if (index < 16) {
            if (!wide) return ansi_to_pc(index);
            problem = "basic entry " + std::to_string(index) + " on 256 colours";
            return -2;
        }
        value = vt::xterm_palette_rgb(index);
    } else {
        for (int i = 0; i < 16 && !wide; ++i) {
            VTermColor p;
            vterm_state_get_palette_color(state, i, &p);
            if (vterm_color_is_equal(&p, &c)) return ansi_to_pc(i);
        }
        value = uint32_t{c.rgb.red} << 16 | uint32_t{c.rgb.green} << 8 | c.rgb.blue;
        if (palette == term::Palette::Colors256) {
            problem = "an RGB colour on 256 colours";
            return -2;
        }
    }
    const int pc_colour = wide ? vt::pc_colour_near(value, palette == term::Palette::Direct ? 0 : 10) : -1;
    if (pc_colour >= 0) return pc_colour;
    char buf[48];
    std::snprintf(buf, sizeof buf, "RGB %06X is no PC colour", unsigned(value));
    problem = buf;
    return -2;
}

// libvterm with the terminal's size, fed what the optimiser writes. Its
// default colours are a light theme's (dark grey on white), so a cell left in
// them shows as it would there; without `bce` it erases as a terminal
// without back_color_erase does, in the default background.
class Emulator {
public:
    Emulator(int rows, int cols, bool bce = true) : rows_(rows), cols_(cols), bce_(bce) {
        vt_ = vterm_new(rows, cols);
        vterm_set_utf8(vt_, 1);
        VTermColor fg, bg;
        vterm_color_rgb(&fg, 0x30, 0x30, 0x30);
        vterm_color_rgb(&bg, 0xFF, 0xFF, 0xFF);
        vterm_state_set_default_colors(vterm_obtain_state(vt_), &fg, &bg);
        screen_ = vterm_obtain_screen(vt_);
        static const VTermScreenCallbacks callbacks = [] {
            VTermScreenCallbacks cb{};
            cb.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
                if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(user)->cursor_visible_ = val->boolean;
                return 1;
            };
            return cb;
        }();
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void feed(const std::string& bytes) {
        std::string fed;
        if (bce_) fed = bytes;
        else no_bce_.filter(bytes, fed);
        if (!fed.empty()) vterm_input_write(vt_, fed.data(), fed.size());
    }
    void reset() {
        vterm_screen_reset(screen_, 1);
        cursor_visible_ = true;
    }

    // Every difference between what the emulator shows and the image, at
    // most a dozen: glyphs; background of every cell; foreground, bold and
    // blink of cells that show a glyph; in colour no cell in a default
    // colour; in monochrome no colours and the adapter's attributes.
    // With a viewport (PC rows top.., columns left.., rows x cols of them,
    // at the terminal's top left), the cells in it.
    std::string differences(const Image& img, term::Palette palette, const term::TermCaps& caps, bool cursor_visible,
                            int cursor_row, int cursor_col, int top = 0, int left = 0, int rows = SCREEN_ROWS,
                            int cols = SCREEN_COLS) {
        std::string all;
        int listed = 0;
        VTermState* state = vterm_obtain_state(vt_);
        for (int r = top; r < top + rows; ++r)
            for (int c = left; c < left + cols; ++c) {
                VTermScreenCell cell;
                vterm_screen_get_cell(screen_, VTermPos{r - top, c - left}, &cell);
                char32_t got = cell.chars[0] ? cell.chars[0] : U' ';
                uint8_t attr = img.attr(r, c);
                bool hidden = palette == term::Palette::Mono && (attr & 0x77) == 0;
                char32_t want = hidden ? U' ' : CP437_UNICODE[img.ch(r, c)];
                std::string d;
                char buf[128];
                if (got != want) {
                    std::snprintf(buf, sizeof buf, "glyph U+%04X, want U+%04X; ", unsigned(got), unsigned(want));
                    d += buf;
                }
                std::string problem;
                const int fg_colour = pc_colour_of(state, cell.fg, true, palette, problem);
                const int bg_colour = pc_colour_of(state, cell.bg, false, palette, problem);
                bool shows = !blank_glyph(want);
                if (palette == term::Palette::Mono) {
                    if (fg_colour != -1 || bg_colour != -1) d += "colour in monochrome; ";
                    // What the terminal has no capability for does not show.
                    term::CellStyle s = term::cell_style(attr, palette);
                    s.bold = s.bold && !caps.bold.empty();
                    s.underline = s.underline && !caps.smul.empty();
                    s.blink = s.blink && !caps.blink.empty();
                    s.reverse = s.reverse && !caps.rev.empty();
                    if (bool(cell.attrs.reverse) != s.reverse) d += "reverse; ";
                    if (bool(cell.attrs.underline) != s.underline) d += "underline; ";
                    if (shows && bool(cell.attrs.bold) != s.bold) d += "bold; ";
                    if (shows && bool(cell.attrs.blink) != s.blink) d += "blink; ";
                } else {
                    bool bold_bright = palette == term::Palette::Colors8;
                    int fg = fg_colour;
                    if (bold_bright && cell.attrs.bold && fg >= 0 && fg < 8) fg += 8;
                    int bg = bg_colour;
                    if (!problem.empty()) d += problem + "; ";
                    if (fg_colour == -1) d += "default foreground; ";
                    if (bg_colour == -1) d += "default background; ";
                    if (cell.attrs.reverse) d += "reverse; ";
                    if (cell.attrs.underline) d += "underline; ";
                    if (bg != ((attr >> 4) & 7)) {
                        std::snprintf(buf, sizeof buf, "background %d, want %d; ", bg, (attr >> 4) & 7);
                        d += buf;
                    }
                    if (shows && fg != (attr & 15)) {
                        std::snprintf(buf, sizeof buf, "foreground %d, want %d; ", fg, attr & 15);
                        d += buf;
                    }
                    if (shows && bool(cell.attrs.blink) != bool(attr & 0x80)) d += "blink; ";
                    if (shows && bold_bright && bool(cell.attrs.bold) != bool(attr & 8)) d += "bold; ";
                }
                if (!d.empty() && listed++ < 12) {
                    std::snprintf(buf, sizeof buf, "  cell (%d, %d) byte %02X attr %02X: ", r, c, img.ch(r, c), attr);
                    all += buf + d + "\n";
                }
            }
        // Past the viewport, on a terminal larger than it: blanks in PC
        // black in colour, the terminal's own blanks in monochrome.
        for (int r = 0; r < rows_; ++r)
            for (int c = r < rows ? cols : 0; c < cols_; ++c) {
                VTermScreenCell cell;
                vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
                std::string problem;
                const int bg = pc_colour_of(state, cell.bg, false, palette, problem);
                std::string d;
                if (cell.chars[0] && !blank_glyph(cell.chars[0])) d += "a glyph; ";
                if (!problem.empty()) d += problem + "; ";
                if (bg != (palette == term::Palette::Mono ? -1 : 0)) d += "background " + std::to_string(bg) + "; ";
                if (!d.empty() && listed++ < 12)
                    all += "  outside (" + std::to_string(r) + ", " + std::to_string(c) + "): " + d + "\n";
            }
        if (listed > 12) all += "  ... " + std::to_string(listed - 12) + " more\n";
        // A terminal without civis cannot hide its cursor: it waits where
        // the PC's hidden cursor is parked.
        bool shown = cursor_visible || caps.civis.empty();
        if (cursor_visible_ != shown) all += shown ? "  cursor hidden\n" : "  cursor shown\n";
        VTermPos pos;
        vterm_state_get_cursorpos(state, &pos);
        const int want_row = std::clamp(cursor_row - top, 0, rows - 1), want_col = std::clamp(cursor_col - left, 0, cols - 1);
        if (shown && (pos.row != want_row || pos.col != want_col))
            all += "  cursor at " + std::to_string(pos.row) + "," + std::to_string(pos.col) + ", want " +
                   std::to_string(want_row) + "," + std::to_string(want_col) + "\n";
        return all;
    }

    VTermScreen* screen() { return screen_; }
    VTerm* vt() { return vt_; }

    std::string row_text(int r) {
        std::string s;
        for (int c = 0; c < cols_; ++c) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
            s += cell.chars[0] && cell.chars[0] < 0x80 ? static_cast<char>(cell.chars[0]) : ' ';
        }
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
    int rows_, cols_;
    bool bce_;
    vt::DefaultColourErase no_bce_;
    bool cursor_visible_ = true;
};

// One terminal: the optimiser for a terminal type and an emulator behind it.
struct Rig {
    term::TermCaps caps;
    term::Palette palette;
    term::TermOutput out;
    Emulator vt;
    std::string last;  // the bytes of the last frame

    // `direct`: 24-bit colour, as COLORTERM=truecolor says.
    Rig(const char* term, int rows = SCREEN_ROWS, int cols = SCREEN_COLS, bool no_color = false, bool direct = false)
        : Rig(caps_of(term), rows, cols, no_color, direct) {}
    Rig(const term::TermCaps& c, int rows, int cols, bool no_color, bool direct = false)
        : caps(c), palette(term::palette_for(caps, no_color, direct)), out(caps, palette), vt(rows, cols, caps.bce) {
        out.resize(rows, cols);
    }
    std::string show(const Image& img, bool cursor_visible = false, int row = 0, int col = 0) {
        last.clear();
        out.frame(img.bytes, cursor_visible, row, col, last);
        vt.feed(last);
        std::string diff = vt.differences(img, palette, caps, cursor_visible, row, col);
        if (palette == term::Palette::Colors256 || palette == term::Palette::Direct) diff += vt::basic_colour_codes(last);
        return diff;
    }
};

// A screen with every glyph in every attribute somewhere, and runs of text.
Image busy_screen(std::mt19937& rng) {
    Image img;
    for (int i = 0; i < SCREEN_ROWS * SCREEN_COLS; ++i) {
        img.bytes[i * 2] = static_cast<uint8_t>(i * 7);
        img.bytes[i * 2 + 1] = static_cast<uint8_t>(rng());
    }
    img.text(3, 0, 0x0F, "  A line of bright text with its blanks in grey after it");
    for (int c = 56; c < SCREEN_COLS; ++c) img.put(3, c, ' ', 0x07);
    for (int c = 0; c < SCREEN_COLS; ++c) img.put(4, c, ' ', 0x1E);  // a blue bar
    img.text(4, 30, 0x1E, "status");
    return img;
}

// One random change of the kinds a program makes.
void random_change(Image& img, term::TermOutput& out, std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    static const uint8_t ATTRS[] = {0x07, 0x0F, 0x1E, 0x70, 0x4E, 0x8E, 0x01, 0x09, 0x00, 0xF1, 0x87, 0x2F};
    uint8_t attr = ATTRS[pick(sizeof ATTRS)];
    switch (pick(6)) {
    case 0:  // a few cells
        for (int i = pick(5) + 1; i > 0; --i) img.put(pick(SCREEN_ROWS), pick(SCREEN_COLS), static_cast<uint8_t>(rng()), attr);
        break;
    case 1: {  // a line of text, the rest of the row blank
        int r = pick(SCREEN_ROWS), indent = pick(30), len = pick(50);
        for (int c = 0; c < SCREEN_COLS; ++c)
            img.put(r, c, c >= indent && c < indent + len ? static_cast<uint8_t>('a' + (c + r) % 26) : ' ',
                    c >= indent && c < indent + len ? attr : 0x07);
        break;
    }
    case 2: {  // a blank row in one attribute
        int r = pick(SCREEN_ROWS);
        for (int c = 0; c < SCREEN_COLS; ++c) img.put(r, c, pick(4) ? ' ' : 0x00, attr);
        break;
    }
    case 3:
    case 4: {  // a full-width region scrolled, new rows written
        int top = pick(SCREEN_ROWS - 1), bottom = top + 1 + pick(SCREEN_ROWS - 1 - top);
        int height = bottom - top + 1, n = 1 + pick(std::min(3, height - 1));
        int lines = pick(2) ? n : -n;
        img.shift(top, bottom, lines);
        out.scroll(top, bottom, lines);
        int first = lines > 0 ? bottom - n + 1 : top;
        for (int r = first; r < first + n; ++r)
            for (int c = 0; c < SCREEN_COLS; ++c)
                img.put(r, c, c < 20 + r ? static_cast<uint8_t>('A' + c % 26) : ' ', c < 20 + r ? attr : 0x07);
        break;
    }
    default:  // the whole screen
        img.fill(pick(2) ? ' ' : 0xB0, attr);
        break;
    }
}

struct TermCase {
    const char* term;
    int rows, cols;
    bool no_color;
    term::Palette palette;
    bool direct = false;  // COLORTERM=truecolor
};

const TermCase TERMS[] = {
    {"xterm-256color", 25, 80, false, term::Palette::Colors256},
    {"xterm-256color", 30, 100, false, term::Palette::Colors256},  // larger than the PC
    {"xterm-256color", 25, 80, false, term::Palette::Direct, true},
    {"xterm", 25, 80, false, term::Palette::Colors8},             // bright foregrounds are bold
    {"screen-256color", 25, 80, false, term::Palette::Colors256},  // no background colour erase
    {"tmux-256color", 25, 80, false, term::Palette::Colors256},    // none either
    {"tmux-256color", 30, 100, false, term::Palette::Colors256},   // larger, and no erase in colour
    {"tmux-256color", 30, 100, false, term::Palette::Direct, true},
    {"rxvt-unicode-256color", 25, 80, false, term::Palette::Colors256},
    {"xterm-foo", 25, 80, false, term::Palette::Colors256},  // no entry: the built-in capabilities
    {"linux", 25, 80, false, term::Palette::Colors8},
    {"vt220", 25, 80, false, term::Palette::Mono},
    {"vt100", 25, 80, false, term::Palette::Mono},       // cannot hide its cursor
    {"xterm-mono", 25, 80, false, term::Palette::Mono},  // its rmul resets everything
    {"xterm-256color", 25, 80, true, term::Palette::Mono},
};

TEST(TermOutput, EveryFrameShowsTheImageOnEveryTerminalType) {
    for (const TermCase& t : TERMS) {
        SCOPED_TRACE(std::string(t.term) + " " + std::to_string(t.cols) + "x" + std::to_string(t.rows) +
                     (t.no_color ? " NO_COLOR" : "") + (t.direct ? " COLORTERM=truecolor" : ""));
        Rig rig(t.term, t.rows, t.cols, t.no_color, t.direct);
        EXPECT_EQ(rig.palette, t.palette);
        std::mt19937 rng(42);
        Image img;
        ASSERT_EQ(rig.show(img), "");
        img = busy_screen(rng);
        ASSERT_EQ(rig.show(img, true, 3, 10), "");
        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            random_change(img, rig.out, rng);
            if (step % 3 == 0) random_change(img, rig.out, rng);  // two changes before one frame
            bool visible = step % 5 != 0;
            int row = static_cast<int>(rng() % SCREEN_ROWS), col = static_cast<int>(rng() % SCREEN_COLS);
            std::string diff = rig.show(img, visible, row, col);
            ASSERT_EQ(diff, "") << "after the bytes\n" << testing::PrintToString(rig.last);
        }
    }
}

TEST(TermCaps, AnXtermFamilyNameWithoutAnEntryRunsOnBuiltInCapabilities) {
    const struct {
        const char* term;
        bool family;
        const char* suggested;  // for a refusal
    } CASES[] = {
        {"xterm-foo", true, ""},       {"foot", true, ""},          {"foot-direct", true, ""},
        {"ghostty", true, ""},         {"xterm-ghostty", true, ""}, {"xterm-kitty", true, ""},
        {"kitty", true, ""},           {"alacritty", true, ""},     {"wezterm", true, ""},
        {"vte-256color", true, ""},    {"gnome-256color", true, ""}, {"konsole-256color", true, ""},
        {"xtermish", false, "xterm-256color"}, {"foo", false, "xterm-256color"},
        {"vt100-foo", false, "xterm-256color"}, {"tmux-foo", false, "screen-256color"},
        {"screen.foo", false, "xterm-256color"}, {"screen-foo", false, "screen-256color"},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.term);
        EXPECT_EQ(term::xterm_family(c.term), c.family);
        if (!c.family) {
            EXPECT_STREQ(term::suggested_term(c.term), c.suggested);
        }
    }
    // A name with no entry: the built-in set, which needs no terminfo and
    // counts on no background colour erase.
    ASSERT_TRUE(no_entry("xterm-foo"));
    ASSERT_TRUE(no_entry("tmux-foo"));
    term::TermCaps caps;
    EXPECT_FALSE(term::terminal_caps("tmux-foo", caps));
    ASSERT_TRUE(term::terminal_caps("xterm-foo", caps));
    EXPECT_FALSE(caps.bce);
    EXPECT_EQ(term::palette_for(caps, false), term::Palette::Colors256);
    EXPECT_EQ(term::expand_cap(caps.cup, 4, 9), "\x1B[5;10H");
    EXPECT_EQ(term::expand_cap(caps.setaf, 9), "\x1B[91m");
    EXPECT_EQ(term::expand_cap(caps.setab, 0), "\x1B[40m");
    EXPECT_FALSE(caps.civis.empty() || caps.cnorm.empty() || caps.smcup.empty() || caps.rmcup.empty());
}

TEST(TermOutput, ForgottenTerminalIsRepaintedWhole) {
    Rig rig("xterm-256color");
    std::mt19937 rng(7);
    Image img = busy_screen(rng);
    ASSERT_EQ(rig.show(img, true, 5, 5), "");
    // As after a suspend: something else used the terminal meanwhile.
    rig.vt.reset();
    rig.vt.feed("\x1B[31mforeign text\x1B[5;10r");
    rig.out.forget();
    EXPECT_EQ(rig.show(img, true, 5, 5), "");
    // The scroll region was reset: a scroll still lands where it should.
    img.shift(1, 23, 1);
    ASSERT_TRUE(rig.out.scroll(1, 23, 1));
    img.text(23, 0, 0x0F, std::string(80, 'z'));
    EXPECT_EQ(rig.show(img, true, 5, 5), "");
}

TEST(TermOutput, NoticeOnASmallTerminalThenTheScreenWhenItGrows) {
    Rig rig("xterm-256color", 11, 60);  // one row short of a viewport
    std::string bytes;
    std::string text = term::too_small_notice(60, 11) + std::string(70, '.');
    rig.out.notice(text, bytes);
    rig.vt.feed(bytes);
    EXPECT_EQ(rig.vt.row_text(0), text.substr(0, 60));
    EXPECT_EQ(rig.vt.row_text(1), text.substr(60));
    EXPECT_NE(bytes.find(rig.caps.civis), std::string::npos);
    // Nothing of the PC screen while too small.
    Image img;
    img.text(0, 0, 0x1F, "pc screen");
    std::string none;
    rig.out.frame(img.bytes, true, 0, 0, none);
    EXPECT_EQ(none, "");

    Rig grown("xterm-256color", 25, 80);
    grown.out.notice(text, bytes);
    grown.vt.feed(bytes);
    grown.out.resize(25, 80);
    EXPECT_EQ(grown.show(img, true, 2, 3), "");
}

// A terminal smaller than the PC screen (not below the floor) shows the
// part of it in a viewport that holds the cursor's cell, hidden or not. The
// viewport keeps its place while the cursor stays inside it and otherwise
// moves just far enough; console scrolls still go out as scrolls.
struct View {
    int top = 0, left = 0;
    // Where the viewport must stand after the cursor went to (row, col).
    void follow(int row, int col, int rows, int cols) {
        rows = std::min(rows, SCREEN_ROWS), cols = std::min(cols, SCREEN_COLS);
        if (row < top) top = row;
        if (row >= top + rows) top = row - rows + 1;
        if (col < left) left = col;
        if (col >= left + cols) left = col - cols + 1;
    }
};

TEST(TermOutput, ASmallTerminalShowsTheViewportAroundTheCursor) {
    const struct {
        const char* term;
        int rows, cols;
    } cases[] = {
        {"xterm-256color", 24, 80}, {"xterm-256color", 20, 60}, {"xterm-256color", 12, 40},
        {"screen-256color", 24, 80}, {"xterm", 16, 100},  // fewer rows, more columns
        {"tmux-256color", 16, 100},  // more columns, without back_color_erase
        {"vt220", 24, 80}, {"vt100", 24, 80},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(std::string(t.term) + " " + std::to_string(t.cols) + "x" + std::to_string(t.rows));
        Rig rig(t.term, t.rows, t.cols);
        const int rows = std::min(t.rows, SCREEN_ROWS), cols = std::min(t.cols, SCREEN_COLS);
        std::mt19937 rng(11);
        Image img = busy_screen(rng);
        View view;
        auto shows = [&](bool visible, int row, int col) {
            rig.last.clear();
            rig.out.frame(img.bytes, visible, row, col, rig.last);
            rig.vt.feed(rig.last);
            view.follow(row, col, t.rows, t.cols);
            return rig.vt.differences(img, rig.palette, rig.caps, visible, row, col, view.top, view.left, rows,
                                      cols);
        };
        ASSERT_EQ(shows(true, 0, 0), "");
        // The viewer's parked cursor: the bottom-right cell stays in view.
        ASSERT_EQ(shows(false, 24, 79), "");
        for (int step = 0; step < 200; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            random_change(img, rig.out, rng);
            // Mostly small moves, as a program's cursor makes; now and then a jump.
            int row = step % 7 == 0 ? static_cast<int>(rng() % SCREEN_ROWS) : 24 - static_cast<int>(rng() % 3);
            int col = step % 5 == 0 ? static_cast<int>(rng() % SCREEN_COLS) : 79 - static_cast<int>(rng() % 4);
            ASSERT_EQ(shows(step % 4 != 0, row, col), "") << "after the bytes\n" << testing::PrintToString(rig.last);
        }
    }
}

TEST(TermOutput, WrittenBlanksKeepTheirOwnColours) {
    // A blank's foreground does not show, but a program (or a test) reading
    // the terminal back finds the PC's colours in it, as in every other cell.
    for (const char* term : {"xterm-256color", "xterm", "screen-256color"}) {
        SCOPED_TRACE(term);
        Rig rig(term);
        Image img;
        ASSERT_EQ(rig.show(img), "");
        img.text(24, 0, 0x0F, "text");
        img.text(24, 4, 0x1B, " status");  // light cyan on blue, from a blank
        img.text(23, 10, 0x4E, "  ");      // yellow on red, blanks only
        ASSERT_EQ(rig.show(img), "");
        auto fg = [&](int row, int col) {
            VTermScreenCell cell;
            vterm_screen_get_cell(rig.vt.screen(), VTermPos{row, col}, &cell);
            std::string problem;
            int pc = pc_colour_of(vterm_obtain_state(rig.vt.vt()), cell.fg, true, rig.palette, problem);
            EXPECT_EQ(problem, "");
            return rig.palette == term::Palette::Colors8 && cell.attrs.bold && pc >= 0 ? pc | 8 : pc;
        };
        EXPECT_EQ(fg(24, 4), 11);
        EXPECT_EQ(fg(23, 10), 14);
        EXPECT_EQ(fg(23, 11), 14);
    }
}

TEST(TermOutput, TheExitDumpIsTextInTheTerminalsOwnColours) {
    // carvolt-like progress lines under a box line of 76 columns, on the
    // user's normal screen after the exit, in a terminal of 60 columns with a
    // light theme: the text in the theme's own colours, and no row wraps.
    Image img;
    img.text(0, 2, 0x06, std::string(76, '\xCD'));
    img.text(1, 0, 0x07, "* Renaming   SALES.EXE");
    img.text(1, 30, 0x1F, std::string(50, ' '));  // a bar to the row's end
    img.text(2, 2, 0x0E, "done");
    img.put(2, 0, ' ', 0x00);
    for (term::Palette palette : {term::Palette::Colors8, term::Palette::Colors16, term::Palette::Colors256, term::Palette::Direct}) {
        SCOPED_TRACE(static_cast<int>(palette));
        Emulator vt(SCREEN_ROWS, 60);
        vt.feed(term::screen_dump(img.bytes, palette, 60, "\r\n") + "after");
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 60; ++c) {
                VTermScreenCell got;
                vterm_screen_get_cell(vt.screen(), VTermPos{r, c}, &got);
                ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&got.bg) && VTERM_COLOR_IS_DEFAULT_FG(&got.fg))
                    << "cell (" << r << ", " << c << ")";
                ASSERT_FALSE(got.attrs.reverse || got.attrs.bold || got.attrs.underline || got.attrs.blink);
            }
        VTermScreenCell first;
        vterm_screen_get_cell(vt.screen(), VTermPos{0, 2}, &first);
        EXPECT_EQ(first.chars[0], U'\u2550');
        VTermScreenCell last;
        vterm_screen_get_cell(vt.screen(), VTermPos{0, 59}, &last);
        EXPECT_EQ(last.chars[0], U'\u2550');
        EXPECT_EQ(vt.row_text(1), "* Renaming   SALES.EXE");
        EXPECT_EQ(vt.row_text(2), "  done");
        EXPECT_EQ(vt.row_text(3), "after");
    }
}

// ---------------------------------------------------------- what it costs ---

// A viewer's page: a bar at the top and the bottom, text in bright white
// with grey blanks after it.
Image page(int first_line) {
    Image img;
    img.text(0, 0, 0x1B, std::string(80, ' '));
    img.text(0, 2, 0x1B, "Title bar");
    for (int r = 1; r < 24; ++r)
        img.text(r, 1, 0x0F, "Line " + std::to_string(first_line + r) + " of a document with some words");
    img.text(24, 0, 0x70, std::string(80, ' '));
    img.text(24, 2, 0x70, "Line " + std::to_string(first_line + 1));
    return img;
}

TEST(TermOutputCost, AnUnchangedScreenCostsNothing) {
    for (const TermCase& t : TERMS) {
        SCOPED_TRACE(t.term);
        Rig rig(t.term, t.rows, t.cols, t.no_color, t.direct);
        Image img = page(0);
        ASSERT_EQ(rig.show(img, true, 24, 79), "");
        ASSERT_EQ(rig.show(img, true, 24, 79), "");
        EXPECT_EQ(rig.last, "");
        // Hidden where it stands: only civis (nothing where there is none).
        ASSERT_EQ(rig.show(img, false, 24, 79), "");
        EXPECT_EQ(rig.last, rig.caps.civis);
        ASSERT_EQ(rig.show(img, false, 24, 79), "");
        EXPECT_EQ(rig.last, "");
    }
}

TEST(TermOutputCost, AOneLineScrollIsTheScrollAndOneLine) {
    for (const char* term : {"xterm-256color", "screen-256color", "xterm", "vt220"}) {
        SCOPED_TRACE(term);
        for (int lines : {1, -1}) {
            SCOPED_TRACE(lines);
            Rig rig(term);
            Image img = page(10);
            ASSERT_EQ(rig.show(img), "");
            Image next = page(10 + lines);
            img.shift(1, 23, lines);
            ASSERT_TRUE(rig.out.scroll(1, 23, lines));
            std::string diff = rig.show(next);
            ASSERT_EQ(diff, "");
            // The scroll (region, place, index, region back: under 40
            // bytes), the new line of 35 characters with its move and
            // erase, the status line's number, and the four colours they
            // set, each 6 bytes longer in the 256-colour form than a basic
            // code. A terminal that erases in its default colours only gets
            // the line's 45 blanks written in the PC's colours instead of
            // the erase.
            const size_t colours = 4u * 6u;
            const size_t blanks = rig.caps.bce ? 0u : 45u + 8u;
            EXPECT_LT(rig.last.size(), 40u + 35u + 20u + 12u + colours + blanks) << testing::PrintToString(rig.last);
        }
    }
}

TEST(TermOutputCost, ViewportScrollsLikeTheWholeScreen) {
    // The viewer at 80 x 24, its cursor parked at row 25: rows 2 to 25 show.
    // A line scroll of the page is a scroll of the terminal's rows 1 to 23.
    for (int lines : {1, -1}) {
        SCOPED_TRACE(lines);
        Rig rig("xterm-256color", 24, 80);
        Image img = page(10);
        auto shows = [&](const Image& im) {
            rig.last.clear();
            rig.out.frame(im.bytes, false, 24, 79, rig.last);
            rig.vt.feed(rig.last);
            return rig.vt.differences(im, rig.palette, rig.caps, false, 24, 79, 1, 0, 24, 80);
        };
        ASSERT_EQ(shows(img), "");
        Image next = page(10 + lines);
        img.shift(1, 23, lines);
        ASSERT_TRUE(rig.out.scroll(1, 23, lines));
        ASSERT_EQ(shows(next), "");
        EXPECT_NE(rig.last.find("\x1B[1;23r"), std::string::npos) << testing::PrintToString(rig.last);
        EXPECT_LT(rig.last.size(), 40u + 35u + 20u + 12u + 4u * 6u) << testing::PrintToString(rig.last);
        // The cursor moves up a row: the viewport follows by one scroll of
        // the whole terminal, and one row comes into view.
        rig.last.clear();
        rig.out.frame(next.bytes, false, 0, 79, rig.last);
        rig.vt.feed(rig.last);
        EXPECT_EQ(rig.vt.differences(next, rig.palette, rig.caps, false, 0, 79, 0, 0, 24, 80), "");
        EXPECT_LT(rig.last.size(), 120u) << testing::PrintToString(rig.last);
    }
}

TEST(TermOutputCost, AttributesChangeByTheirPartsOnly) {
    Rig rig("xterm-256color");
    Image img = page(0);
    ASSERT_EQ(rig.show(img), "");
    // Bright white, then yellow on the same black: only the foreground is
    // set between them, no reset, no background.
    img.text(5, 1, 0x0F, "plain");
    img.text(5, 6, 0x0E, "yellow");
    ASSERT_EQ(rig.show(img), "");
    EXPECT_EQ(rig.last.find(rig.caps.sgr0), std::string::npos) << testing::PrintToString(rig.last);
    auto entry = [&](int ansi) { return std::to_string(term::terminal_colour(ansi, rig.palette).index); };
    EXPECT_NE(rig.last.find("plain\x1B[38;5;" + entry(11) + "myellow"), std::string::npos)
        << testing::PrintToString(rig.last);
    // Foreground and background together go in one SGR sequence.
    img.text(6, 8, 0x4F, "x");
    ASSERT_EQ(rig.show(img), "");
    EXPECT_NE(rig.last.find("\x1B[38;5;" + entry(15) + ";48;5;" + entry(1) + "mx"), std::string::npos)
        << testing::PrintToString(rig.last);
}

TEST(TermOutputCost, BlanksAtARowsEndAreErased) {
    Rig rig("xterm-256color");
    Image img;
    img.fill('#', 0x0F);
    ASSERT_EQ(rig.show(img), "");
    // Text in bright white, then grey blanks: the blanks show only their
    // black background, which the text's pen has already.
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        img.text(r, 0, 0x0F, "short");
        img.text(r, 5, 0x07, std::string(75, ' '));
    }
    ASSERT_EQ(rig.show(img), "");
    EXPECT_EQ(rig.last.find("  "), std::string::npos) << testing::PrintToString(rig.last);
    EXPECT_LT(rig.last.size(), 25u * (5 + 2 + 3) + 20u) << testing::PrintToString(rig.last);
}

TEST(TermOutputCost, NearbyChangesInARowNeedNoCursorAddress) {
    Rig rig("xterm-256color");
    Image img = page(0);
    ASSERT_EQ(rig.show(img), "");
    // Every other character of one line changes: the unchanged ones between
    // are cheaper to send again than to skip.
    for (int c = 1; c < 30; c += 2) img.put(7, c, '*', 0x0F);
    ASSERT_EQ(rig.show(img), "");
    EXPECT_EQ(rig.last.find("C"), std::string::npos) << testing::PrintToString(rig.last);  // no cuf
    // One cursor address, one SGR (foreground and background, in the
    // 256-colour form), the 29 cells.
    EXPECT_LE(rig.last.size(), 6u + 20u + 29u) << testing::PrintToString(rig.last);
}

// ------------------------------------------------------ other encodings ---

// The terminal's bytes as libvterm reads them: Latin-1 converted to UTF-8,
// in ASCII every byte above 0x7F a U+FFFD.
std::string as_utf8(const std::string& bytes, bool latin1) {
    std::string out;
    for (char ch : bytes) {
        auto b = static_cast<uint8_t>(ch);
        if (b < 0x80) out += ch;
        else if (latin1) append_utf8(out, b);
        else append_utf8(out, 0xFFFD);
    }
    return out;
}

// Whether the line-drawing set is on after `bytes`, sent with it `on` before:
// ESC ( 0 and ESC ( B (xterm), SO and SI (screen, linux).
bool acs_on_after(const std::string& bytes, bool on) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes.compare(i, 3, "\x1B(0") == 0 || bytes[i] == '\x0E') on = true;
        if (bytes.compare(i, 3, "\x1B(B") == 0 || bytes[i] == '\x0F') on = false;
    }
    return on;
}

// The bytes of `bytes` that are no character of the encoding.
std::string foreign_bytes(const std::string& bytes, bool latin1) {
    std::string bad;
    for (char ch : bytes) {
        auto b = static_cast<uint8_t>(ch);
        if (b >= 0x80 && (!latin1 || b < 0xA0)) bad += std::to_string(b) + " ";
    }
    return bad;
}

// Every cell that does not show its glyph as the glyph set sends it: the
// character, or for a reversed blank a blank showing the foreground colour.
std::string glyph_differences(Emulator& vt, const Image& img, const term::GlyphSet& glyphs, const term::TermCaps& caps,
                              term::Palette palette) {
    std::string all;
    int listed = 0;
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c) {
            VTermScreenCell cell;
            vterm_screen_get_cell(vt.screen(), VTermPos{r, c}, &cell);
            char32_t got = cell.chars[0] ? cell.chars[0] : U' ';
            uint8_t ch = img.ch(r, c), attr = img.attr(r, c);
            bool hidden = palette == term::Palette::Mono && (attr & 0x77) == 0;
            bool solid = !hidden && glyphs.cell(ch).reverse && !caps.rev.empty();
            char32_t want = hidden || solid ? U' ' : glyphs.text(ch).shows;
            std::string d;
            if (got != want) d += "glyph U+" + std::to_string(got) + ", want U+" + std::to_string(want) + "; ";
            if (solid && palette != term::Palette::Mono) {
                // Reversed, the foreground shows as the cell's background.
                std::string problem;
                int shown = !cell.attrs.reverse ? -1
                            : VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)
                                ? 7
                                : pc_colour_of(vterm_obtain_state(vt.vt()), cell.fg, true, palette, problem);
                int want_colour = palette == term::Palette::Colors8 ? attr & 7 : attr & 15;
                if (shown != want_colour) d += "solid in " + std::to_string(shown) + ", want " + std::to_string(want_colour) + "; ";
            }
            if (!d.empty() && listed++ < 12)
                all += "  cell (" + std::to_string(r) + ", " + std::to_string(c) + ") byte " + std::to_string(ch) + ": " + d + "\n";
        }
    return all;
}

TEST(TermOutput, EveryFrameShowsTheGlyphsOfTheLocaleAndLeavesTheLineDrawingSetOff) {
    for (const char* term : {"xterm-256color", "screen-256color", "linux", "vt220"})
        for (const char* codeset : {"ISO-8859-1", "ANSI_X3.4-1968"}) {
            SCOPED_TRACE(std::string(term) + " " + codeset);
            const bool latin1 = std::string(codeset) == "ISO-8859-1";
            term::TermCaps caps = caps_of(term);
            term::Palette palette = term::palette_for(caps, false);
            term::GlyphSet glyphs(codeset, {caps.acsc, caps.smacs, caps.rmacs, caps.enacs}, !caps.rev.empty());
            term::TermOutput out(caps, palette, glyphs);
            Emulator vt(SCREEN_ROWS, SCREEN_COLS);
            std::mt19937 rng(11);
            Image img = busy_screen(rng);
            bool acs_on = false;
            for (int step = 0; step < 150; ++step) {
                SCOPED_TRACE("step " + std::to_string(step));
                std::string bytes;
                out.frame(img.bytes, step % 2 == 0, 5, 5, bytes);
                vt.feed(as_utf8(bytes, latin1));
                ASSERT_EQ(foreign_bytes(bytes, latin1), "") << testing::PrintToString(bytes);
                acs_on = acs_on_after(bytes, acs_on);
                ASSERT_FALSE(acs_on) << "the line-drawing set left on: " << testing::PrintToString(bytes);
                ASSERT_EQ(glyph_differences(vt, img, glyphs, caps, palette), "") << testing::PrintToString(bytes);
                random_change(img, out, rng);
                if (step % 3 == 0) random_change(img, out, rng);
            }
        }
}

TEST(TermOutputCost, ABoxSwitchesTheLineDrawingSetOnceAndTextInsideItNotAtAll) {
    term::TermCaps caps = caps_of("xterm-256color");
    term::TermOutput out(caps, Palette::Colors16,
                       term::GlyphSet("ISO-8859-1", {caps.acsc, caps.smacs, caps.rmacs, caps.enacs}, true));
    auto count = [](const std::string& s, const std::string& what) {
        size_t n = 0;
        for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
        return n;
    };
    Image img;
    std::string bytes;
    out.frame(img.bytes, false, 0, 0, bytes);
    img.text(5, 10, 0x1F, cp437(u8"╔════════╗").str());
    img.text(6, 10, 0x1F, cp437(u8"║ F1 OK  ║").str());
    img.text(7, 10, 0x1F, cp437(u8"╚════════╝").str());
    bytes.clear();
    out.frame(img.bytes, false, 0, 0, bytes);
    EXPECT_EQ(count(bytes, "\x1B(0"), 1u) << testing::PrintToString(bytes);
    EXPECT_EQ(count(bytes, "\x1B(B"), 1u) << testing::PrintToString(bytes);
    EXPECT_FALSE(acs_on_after(bytes, false));
    // Capitals inside the box look alike in both sets.
    img.text(6, 12, 0x1F, "F2 NO");
    bytes.clear();
    out.frame(img.bytes, false, 0, 0, bytes);
    EXPECT_EQ(count(bytes, "\x1B(0") + count(bytes, "\x1B(B"), 0u) << testing::PrintToString(bytes);
    // Lower case needs the normal set, a border cell the other one.
    img.text(6, 12, 0x1F, "ok");
    img.text(5, 14, 0x1F, cp437(u8"╦").str());
    bytes.clear();
    out.frame(img.bytes, false, 0, 0, bytes);
    EXPECT_EQ(count(bytes, "\x1B(0"), 1u) << testing::PrintToString(bytes);
    EXPECT_FALSE(acs_on_after(bytes, false)) << testing::PrintToString(bytes);
}

TEST(TermOutputCost, AUtf8LocaleSendsTheSameBytesAsBefore) {
    term::TermCaps caps = caps_of("xterm-256color");
    term::TermOutput plain(caps, Palette::Colors16);
    term::TermOutput utf8(caps, Palette::Colors16,
                        term::GlyphSet("UTF-8", {caps.acsc, caps.smacs, caps.rmacs, caps.enacs}, true));
    std::mt19937 rng(5), rng2(5);
    Image a = busy_screen(rng), b = busy_screen(rng2);
    for (int step = 0; step < 50; ++step) {
        std::string x, y;
        plain.frame(a.bytes, true, 3, 4, x);
        utf8.frame(b.bytes, true, 3, 4, y);
        ASSERT_EQ(x, y);
        EXPECT_EQ(x.find("\x1B(0"), std::string::npos);
        random_change(a, plain, rng);
        random_change(b, utf8, rng2);
    }
}

}  // namespace
