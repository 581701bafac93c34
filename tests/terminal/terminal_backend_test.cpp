// The terminal backend seen through a real terminal emulator: pcdemo runs in
// a pseudo-terminal, and what the emulator shows is compared cell by cell
// with the screen image the demo dumps at each key wait.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pc/cp437.h"
#include "vt_session.h"

namespace fs = std::filesystem;

namespace {

constexpr int IMAGE_BYTES = 4000;

// What the demo dumps: the screen image and the video BIOS state.
struct Image {
    std::vector<uint8_t> bytes;  // 4000 image bytes, then mode, cursor row/col, start, end
    uint8_t ch(int col, int row) const { return bytes[(row - 1) * 160 + (col - 1) * 2]; }
    uint8_t attr(int col, int row) const { return bytes[(row - 1) * 160 + (col - 1) * 2 + 1]; }
    int mode() const { return bytes[IMAGE_BYTES]; }
    int cursor_row() const { return bytes[IMAGE_BYTES + 1] + 1; }
    int cursor_col() const { return bytes[IMAGE_BYTES + 2] + 1; }
    // The PC's cursor is drawn in the foreground colour of its cell: it is
    // seen unless its shape is off or that cell shows solid in that colour
    // (a full block, a blank in its foreground colour).
    bool cursor_visible() const {
        if (bytes[IMAGE_BYTES + 3] & 0x20) return false;
        uint8_t c = ch(cursor_col(), cursor_row()), a = attr(cursor_col(), cursor_row());
        bool blank = c == 0x00 || c == ' ' || c == 0xFF;
        return c != 0xDB && !(blank && (a & 0x0F) == ((a >> 4) & 0x07));
    }
    std::string row_bytes(int row) const {
        std::string s;
        for (int col = 1; col <= 80; ++col) s += static_cast<char>(ch(col, row));
        return s;
    }
};

bool is_blank(char32_t glyph) { return glyph == U' ' || glyph == 0x00A0; }

struct Style {
    bool mono = false;            // video mode 7: no colours, MDA attributes
    bool bold_is_bright = false;  // an 8-colour terminal
    bool blanks_alike = false;    // a blank glyph (space, 0xFF) may stand for another
    // Plain text in the terminal's own colours (what is left after the end):
    // the glyphs the PC shows, no colour, no attribute.
    bool plain = false;
};

// The differences between one emulator cell and one image cell, or "".
std::string cell_difference(const vt::Cell& cell, uint8_t ch, uint8_t attr, const Style& style) {
    std::string d;
    char buf[160];
    // A monochrome adapter shows nothing of a cell in black on black
    // (attributes 00, 08, 80 and 88); in colour a glyph in its background
    // colour is not seen either, which plain text leaves out.
    const bool unseen = style.mono ? (attr & 0x77) == 0 : (attr & 0x0F) == ((attr >> 4) & 0x07);
    char32_t want = (style.mono || style.plain) && unseen ? U' ' : CP437_UNICODE[ch];
    bool alike = style.blanks_alike && is_blank(cell.ch) && is_blank(want);
    if (cell.ch != want && !alike) {
        std::snprintf(buf, sizeof buf, "glyph U+%04X, want U+%04X (byte %02X); ",
                      static_cast<unsigned>(cell.ch), static_cast<unsigned>(want), ch);
        d += buf;
    }
    if (style.plain) {
        if (cell.fg_index != -1 || cell.bg_index != -1) d += "not in the terminal's own colours; ";
        if (cell.bold || cell.underline || cell.blink || cell.reverse) d += "an attribute; ";
        return d;
    }
    if (style.mono) {
        if (cell.fg_index != -1 || cell.bg_index != -1) {
            std::snprintf(buf, sizeof buf, "colour %d on %d in monochrome; ", cell.fg_index,
                          cell.bg_index);
            d += buf;
        }
        return d;
    }
    // Reverse video swaps what the emulator calls foreground and background.
    int fg = cell.reverse ? vt::pc_background(cell) : vt::pc_foreground(cell, style.bold_is_bright);
    int bg = cell.reverse ? vt::pc_foreground(cell, style.bold_is_bright) : vt::pc_background(cell);
    if (bg != ((attr >> 4) & 7)) {
        std::snprintf(buf, sizeof buf, "background %d, want %d (attribute %02X); ", bg,
                      (attr >> 4) & 7, attr);
        d += buf;
    }
    if (!is_blank(want)) {  // a blank shows no foreground
        if (fg != (attr & 15)) {
            std::snprintf(buf, sizeof buf, "foreground %d, want %d (attribute %02X); ", fg,
                          attr & 15, attr);
            d += buf;
        }
        if (cell.blink != ((attr & 0x80) != 0)) d += cell.blink ? "blinks; " : "does not blink; ";
        if (style.bold_is_bright && cell.bold != ((attr & 8) != 0))
            d += cell.bold ? "bold; " : "not bold; ";
    }
    if (cell.underline) d += "underlined in colour; ";
    return d;
}

// One program run: the demo in a pty with its dump file in a fresh directory.
class DemoRun {
public:
    explicit DemoRun(vt::Options opt = {}) {
        char tmpl[] = "/tmp/pcdemo-e2e-XXXXXX";
        dir_ = mkdtemp(tmpl);
        dump_ = dir_ + "/image";
        opt.program = PCDEMO_PATH;
        opt.cwd = dir_;
        opt.env.emplace_back("PCDEMO_DUMP", dump_);
        style_.mono = opt.no_color;
        session_ = std::make_unique<vt::Session>(opt);
    }
    ~DemoRun() {
        session_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    vt::Session& s() { return *session_; }
    Style& style() { return style_; }

    bool read_image(Image& img) const {
        std::ifstream in(dump_, std::ios::binary);
        img.bytes.assign(std::istreambuf_iterator<char>(in), {});
        return img.bytes.size() == IMAGE_BYTES + 5;
    }

    // Every difference between the emulator's 80 x 25 top-left screen and
    // the image (rows of the image `first`..`last` against screen rows
    // shifted by `shift`), at most a dozen listed.
    std::string differences(const Image& img, int first = 1, int last = 25, int shift = 0,
                            bool with_cursor = true) {
        std::string all;
        int listed = 0, total = 0;
        for (int row = first; row <= last; ++row)
            for (int col = 1; col <= 80; ++col) {
                std::string d = cell_difference(s().cell(col, row + shift), img.ch(col, row),
                                                img.attr(col, row), style_);
                if (d.empty()) continue;
                ++total;
                if (listed++ < 12)
                    all += "  cell (" + std::to_string(col) + ", " + std::to_string(row) + "): " + d +
                           "\n";
            }
        if (total > 12) all += "  ... " + std::to_string(total - 12) + " more cells differ\n";
        if (with_cursor) {
            if (s().cursor_visible() != img.cursor_visible())
                all += std::string("  cursor ") + (s().cursor_visible() ? "shown" : "hidden") +
                       ", the PC's is " + (img.cursor_visible() ? "shown" : "hidden") + "\n";
            if (img.cursor_visible() &&
                (s().cursor_col() != img.cursor_col() || s().cursor_row() != img.cursor_row()))
                all += "  cursor at (" + std::to_string(s().cursor_col()) + ", " +
                       std::to_string(s().cursor_row()) + "), the PC's at (" +
                       std::to_string(img.cursor_col()) + ", " + std::to_string(img.cursor_row()) +
                       ")\n";
        }
        return all;
    }

    // Waits until the demo has taken `keys` keys and the emulator shows its
    // image at the next key wait exactly.
    testing::AssertionResult shows_image_after(int keys, int timeout_ms = 5000) {
        char status[16];
        std::snprintf(status, sizeof status, "#%d ", keys);
        if (auto r = s().wait_for_text(25, status, timeout_ms); !r) return r;
        Image img;
        std::string diff = "no image dumped";
        auto matches = [&] {
            if (!read_image(img) || img.row_bytes(25).find(status) == std::string::npos)
                return false;
            diff = differences(img);
            return diff.empty();
        };
        if (s().wait_until(matches, "the screen to match", timeout_ms)) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the terminal does not show the PC screen:\n"
                                           << diff << s().screen_text();
    }

    // Sends one key and checks that the demo logged `codes` for it.
    testing::AssertionResult key_gives(std::string_view bytes, const std::string& codes) {
        s().send(bytes);
        ++keys_;
        char status[32];
        std::snprintf(status, sizeof status, "last key: %-5s #%d ", codes.c_str(), keys_);
        return s().wait_for_text(25, status, 3000);
    }
    int keys() const { return keys_; }

private:
    std::string dir_, dump_;
    Style style_;
    std::unique_ptr<vt::Session> session_;
    int keys_ = 0;
};

// ------------------------------------------------------- the screen image ---

struct TerminalCase {
    const char* term;
    int rows, cols;
    bool bold_is_bright;
    bool alt_screen;  // the terminal type has an alternate screen the emulator knows
};

TEST(TerminalScreen, ShowsEveryCellOfThePcScreen) {
    const TerminalCase cases[] = {
        {"xterm-256color", 25, 80, false, true},
        {"xterm", 25, 80, true, true},  // 8 colours: bright foregrounds are bold
        {"screen-256color", 25, 80, false, true},
        {"tmux-256color", 25, 80, false, true},
        {"linux", 25, 80, true, false},  // the console has no alternate screen
        {"rxvt", 25, 80, true, false},   // its mode 47 is unknown to the emulator
        {"xterm-256color", 30, 100, false, true},  // larger: the PC at the top left
    };
    for (const TerminalCase& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + std::to_string(c.cols) + "x" + std::to_string(c.rows));
        vt::Options opt;
        opt.term = c.term;
        opt.rows = c.rows;
        opt.cols = c.cols;
        DemoRun run(opt);
        run.style().bold_is_bright = c.bold_is_bright;
        ASSERT_TRUE(run.s().wait_for_text(1, "pcdemo  video mode 3"));
        EXPECT_TRUE(run.shows_image_after(0));
        EXPECT_EQ(run.s().alt_screen(), c.alt_screen);
        // Keys change the log and the status row; the cursor follows the log.
        ASSERT_TRUE(run.key_gives("x", "78"));
        EXPECT_TRUE(run.shows_image_after(1));
        ASSERT_TRUE(run.key_gives("H", "48"));  // the PC hides its cursor
        EXPECT_TRUE(run.shows_image_after(2));
        ASSERT_TRUE(run.key_gives("S", "53"));  // and shows it again
        EXPECT_TRUE(run.shows_image_after(3));
        run.s().esc();
        ASSERT_TRUE(run.s().wait_exit());
    }
}

TEST(TerminalScreen, KeyLogScrollsAndCostsOnlyTheChange) {
    DemoRun run;
    ASSERT_TRUE(run.s().wait_for_text(1, "pcdemo"));
    ASSERT_TRUE(run.shows_image_after(0));
    // Seven keys: the five-row log fills and then scrolls twice.
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(run.s().wait_quiet(50));
        run.s().mark();
        ASSERT_TRUE(run.key_gives(std::string(1, static_cast<char>('a' + i)),
                                  std::to_string(61 + i)));
        ASSERT_TRUE(run.shows_image_after(i + 1));
        ASSERT_TRUE(run.s().wait_quiet(50));
        // A repaint of the log alone would be 400 cells; a changed row or a
        // scroll of the log is a few dozen bytes.
        EXPECT_LT(run.s().bytes_since_mark(), 300u) << run.s().output_since_mark();
    }
    EXPECT_EQ(run.s().row_text(20), "63");  // a and b scrolled away
    EXPECT_EQ(run.s().row_text(24), "67");
}

// ----------------------------------------------------------------- keys ---

struct KeyCase {
    const char* name;
    const char* bytes;
    const char* codes;
};

// The sequences of xterm (normal and application cursor modes), VT220,
// rxvt, the Linux console, and tmux/screen.
const KeyCase KEY_CASES[] = {
    {"xterm F1", "\x1bOP", "00 3B"},      {"xterm F2", "\x1bOQ", "00 3C"},
    {"xterm F3", "\x1bOR", "00 3D"},      {"xterm F4", "\x1bOS", "00 3E"},
    {"xterm F5", "\x1b[15~", "00 3F"},    {"xterm F6", "\x1b[17~", "00 40"},
    {"xterm F7", "\x1b[18~", "00 41"},    {"xterm F8", "\x1b[19~", "00 42"},
    {"xterm F9", "\x1b[20~", "00 43"},    {"xterm F10", "\x1b[21~", "00 44"},
    {"xterm F11", "\x1b[23~", "00 85"},   {"xterm F12", "\x1b[24~", "00 86"},
    {"xterm Up", "\x1b[A", "00 48"},      {"xterm Down", "\x1b[B", "00 50"},
    {"xterm Right", "\x1b[C", "00 4D"},   {"xterm Left", "\x1b[D", "00 4B"},
    {"xterm Home", "\x1b[H", "00 47"},    {"xterm End", "\x1b[F", "00 4F"},
    {"xterm PgUp", "\x1b[5~", "00 49"},   {"xterm PgDn", "\x1b[6~", "00 51"},
    {"xterm Ins", "\x1b[2~", "00 52"},    {"xterm Del", "\x1b[3~", "00 53"},
    {"xterm app Up", "\x1bOA", "00 48"},  {"xterm app Down", "\x1bOB", "00 50"},
    {"xterm app Right", "\x1bOC", "00 4D"}, {"xterm app Left", "\x1bOD", "00 4B"},
    {"xterm app Home", "\x1bOH", "00 47"}, {"xterm app End", "\x1bOF", "00 4F"},
    {"vt220 Home", "\x1b[1~", "00 47"},   {"vt220 End", "\x1b[4~", "00 4F"},
    {"rxvt F1", "\x1b[11~", "00 3B"},     {"rxvt F2", "\x1b[12~", "00 3C"},
    {"rxvt F3", "\x1b[13~", "00 3D"},     {"rxvt F4", "\x1b[14~", "00 3E"},
    {"rxvt Home", "\x1b[7~", "00 47"},    {"rxvt End", "\x1b[8~", "00 4F"},
    {"linux F1", "\x1b[[A", "00 3B"},     {"linux F2", "\x1b[[B", "00 3C"},
    {"linux F3", "\x1b[[C", "00 3D"},     {"linux F4", "\x1b[[D", "00 3E"},
    {"linux F5", "\x1b[[E", "00 3F"},
    {"keypad app Home", "\x1bOw", "00 47"}, {"keypad app End", "\x1bOq", "00 4F"},
    {"keypad app PgUp", "\x1bOy", "00 49"}, {"keypad app PgDn", "\x1bOs", "00 51"},
    {"keypad app Up", "\x1bOx", "00 48"},   {"keypad app Down", "\x1bOr", "00 50"},
    {"keypad app Left", "\x1bOt", "00 4B"}, {"keypad app Right", "\x1bOv", "00 4D"},
    {"keypad app Ins", "\x1bOp", "00 52"},  {"keypad app Del", "\x1bOn", "00 53"},
    {"keypad app Enter", "\x1bOM", "0D"},   {"keypad app +", "\x1bOk", "2B"},
    {"Alt+q", "\x1bq", "00 10"},            {"Alt+M", "\x1bM", "00 32"},
    {"Alt+1", "\x1b" "1", "00 78"},         {"Alt+=", "\x1b=", "00 83"},
    {"Alt+]", "\x1b]", "00 1B"},            {"Alt+Enter", "\x1b\r", "00 1C"},
    {"ordinary a", "a", "61"},            {"ordinary Z", "Z", "5A"},
    {"digit", "7", "37"},                 {"space", " ", "20"},
    {"Enter", "\r", "0D"},                {"Tab", "\t", "09"},
    {"Ctrl-C", "\x03", "03"},             {"Ctrl-Z", "\x1a", "1A"},
    {"Ctrl-\\", "\x1c", "1C"},
};

TEST(TerminalKeys, EverySequenceGivesItsPcCodes) {
    for (const char* term : {"xterm-256color", "screen", "linux", "rxvt", "vt220"}) {
        SCOPED_TRACE(term);
        vt::Options opt;
        opt.term = term;
        DemoRun run(opt);
        ASSERT_TRUE(run.s().wait_for_text(1, "pcdemo"));
        for (const KeyCase& k : KEY_CASES) {
            SCOPED_TRACE(k.name);
            ASSERT_TRUE(run.key_gives(k.bytes, k.codes));
        }
        // The signal keys are ordinary keys: the program is still there.
        EXPECT_FALSE(run.s().status().ended) << run.s().status().describe();
        run.s().esc();
        ASSERT_TRUE(run.s().wait_exit());
        EXPECT_EQ(run.s().status().code, 0) << run.s().status().describe();
    }
}

TEST(TerminalKeys, SequencesSplitAcrossWritesAndBackToBack) {
    DemoRun run;
    ASSERT_TRUE(run.s().wait_for_text(1, "pcdemo"));
    // A sequence that arrives in pieces, as over a slow link.
    run.s().send("\x1b");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    run.s().send("[");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(run.key_gives("A", "00 48"));
    // Several keys in one write each count.
    run.s().send("\x1bOP\x1b[6~q");
    ASSERT_TRUE(run.s().wait_for_text(25, "last key: 71    #4 "));
    EXPECT_EQ(run.s().row_text(21), "00 3B");
    EXPECT_EQ(run.s().row_text(22), "00 51");
    EXPECT_EQ(run.s().row_text(23), "71");
}

TEST(TerminalKeys, LoneEscIsTheEscKey) {
    DemoRun run;
    ASSERT_TRUE(run.s().wait_for_text(1, "pcdemo"));
    ASSERT_TRUE(run.key_gives("\x03", "03"));
    run.s().esc();  // nothing follows: Esc must not wait for the rest of a sequence
    ASSERT_TRUE(run.s().wait_exit(3000));
    EXPECT_TRUE(run.s().status().exited);
    EXPECT_EQ(run.s().status().code, 0);
}

// The Esc delay, ESCDELAY milliseconds after the last byte: a sequence whose
// pieces come closer together than that is one key, even when the whole
// takes longer; Esc and a character within it are Alt with that character.
TEST(TerminalKeys, PiecesWithinTheEscDelayAreOneKey) {
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        const char* codes;
    } cases[] = {
        {"PgUp split after CSI", {"\x1b[", "5~"}, "00 49"},
        {"F1 in three pieces", {"\x1b", "O", "P"}, "00 3B"},
        {"keypad Home split", {"\x1bO", "w"}, "00 47"},
        {"Alt+x split", {"\x1b", "x"}, "00 2D"},
        {"Ctrl-Up split", {"\x1b[1;", "5A"}, "00 48"},
    };
    vt::Options opt;
    opt.env.emplace_back("ESCDELAY", "300");
    DemoRun run(opt);
    ASSERT_TRUE(run.s().wait_for_text(1, "pcdemo"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Pauses of 120 ms: longer than the default delay, well inside 300.
        for (size_t i = 0; i + 1 < c.pieces.size(); ++i) {
            run.s().send(c.pieces[i]);
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
        }
        ASSERT_TRUE(run.key_gives(c.pieces.back(), c.codes));
    }
    EXPECT_FALSE(run.s().status().ended) << "no piece was taken for the Esc key";
}

TEST(TerminalKeys, EscAndACharacterAtOnceIsAlt) {
    DemoRun run;
    ASSERT_TRUE(run.s().wait_for_text(1, "pcdemo"));
    ASSERT_TRUE(run.key_gives("\x1bq", "00 10"));
    ASSERT_TRUE(run.key_gives("\x1bZ", "00 2C"));
    ASSERT_TRUE(run.key_gives("\x1b" "0", "00 81"));
    EXPECT_FALSE(run.s().status().ended) << "Alt is not the Esc key";
    run.s().esc();
    ASSERT_TRUE(run.s().wait_exit());
    EXPECT_EQ(run.s().status().code, 0);
}

TEST(TerminalKeys, EscAloneIsTheEscKeyOnceTheDelayIsOver) {
    vt::Options opt;
    opt.env.emplace_back("ESCDELAY", "400");
    DemoRun run(opt);
    ASSERT_TRUE(run.s().wait_for_text(1, "pcdemo"));
    auto sent = std::chrono::steady_clock::now();
    run.s().esc();
    // Still held while the delay runs...
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    run.s().pump();
    EXPECT_FALSE(run.s().status().ended) << "Esc taken before ESCDELAY ran out";
    // ...then the Esc key: the demo logs it and ends.
    ASSERT_TRUE(run.s().wait_exit(3000));
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    EXPECT_GE(took.count(), 400);
    EXPECT_TRUE(run.s().status().exited);
    EXPECT_EQ(run.s().status().code, 0);
    EXPECT_TRUE(run.s().wait_for_text(0, "last key: 1B", 0));
}

// ------------------------------------------------- giving the terminal back ---

TEST(TerminalModes, NormalEndGivesTheTerminalBackAndLeavesTheScreenReadable) {
    DemoRun run;
    ASSERT_TRUE(run.s().wait_for_text(1, "pcdemo"));
    ASSERT_TRUE(run.key_gives("k", "6B"));
    ASSERT_TRUE(run.shows_image_after(1));
    Image before_esc;
    ASSERT_TRUE(run.read_image(before_esc));
    run.s().esc();
    ASSERT_TRUE(run.s().wait_exit());
    EXPECT_EQ(run.s().status().code, 0) << run.s().status().describe();
    EXPECT_TRUE(run.s().terminal_restored());

    // The PC screen it ended with is printed on the normal screen as plain
    // text in the terminal's own colours: find where its last row landed and
    // compare every row that is still there.
    int last = 0;
    for (int row = 1; row <= 25; ++row)
        if (run.s().row_text(row).find("last key: 1B") != std::string::npos) last = row;
    ASSERT_GT(last, 0) << run.s().screen_text();
    int shift = last - 25;
    // The final key changed the log and the status row; compare the rest,
    // rows 1-19, with the image before Esc.
    // Rows are printed up to their last visible cell, so a trailing 0xFF
    // (a blank glyph) may come out as a plain space.
    int first = shift < 0 ? 1 - shift : 1;
    run.style().blanks_alike = true;
    run.style().plain = true;
    EXPECT_EQ(run.differences(before_esc, first, 19, shift, false), "") << run.s().screen_text();
    EXPECT_EQ(run.s().row_text(20 + shift), "6B") << run.s().screen_text();
    EXPECT_EQ(run.s().row_text(21 + shift), "1B") << run.s().screen_text();
}

TEST(TerminalModes, FatalErrorGivesTheTerminalBackWithItsReport) {
    DemoRun run;
    ASSERT_TRUE(run.s().wait_for_text(1, "pcdemo"));
    run.s().send("E");
    ASSERT_TRUE(run.s().wait_exit());
    EXPECT_TRUE(run.s().status().exited);
    EXPECT_EQ(run.s().status().code, 5);
    EXPECT_TRUE(run.s().terminal_restored());
    EXPECT_TRUE(run.s().wait_for_text(0, "Runtime error 005 at pcdemo test.", 0));
}

TEST(TerminalModes, SignalsGiveTheTerminalBack) {
    struct {
        int sig;
        bool reraised;  // a crash signal: restore, then die of it
    } cases[] = {
        {SIGTERM, false}, {SIGHUP, false}, {SIGINT, false},
        {SIGQUIT, false}, {SIGSEGV, true}, {SIGABRT, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        DemoRun run;
        ASSERT_TRUE(run.s().wait_for_text(1, "pcdemo"));
        ASSERT_TRUE(run.shows_image_after(0));
        EXPECT_TRUE(run.s().alt_screen());
        run.s().signal(c.sig);
        ASSERT_TRUE(run.s().wait_exit());
        EXPECT_TRUE(run.s().terminal_restored());
        if (c.reraised) {
            EXPECT_FALSE(run.s().status().exited) << run.s().status().describe();
            EXPECT_EQ(run.s().status().signal, c.sig) << run.s().status().describe();
        } else {
            // Stopped by the signal, or exited non-zero: never "success".
            EXPECT_TRUE(!run.s().status().exited || run.s().status().code != 0)
                << run.s().status().describe();
        }
    }
}

// A fatal signal the parent had ignored (nohup, a background job) stays
// ignored; the others still give the terminal back.
TEST(TerminalModes, SignalsTheParentIgnoredStayIgnored) {
    char tmpl[] = "/tmp/pcdemo-e2e-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    {
        vt::Options opt;
        opt.program = "/bin/sh";
        opt.args = {"-c", std::string("trap '' HUP INT; exec '") + PCDEMO_PATH + "'"};
        opt.cwd = dir;
        vt::Session s(opt);
        ASSERT_TRUE(s.wait_for_text(1, "pcdemo"));
        for (int sig : {SIGHUP, SIGINT}) {
            SCOPED_TRACE(strsignal(sig));
            s.signal(sig);
            ASSERT_TRUE(s.wait_quiet(100));
            EXPECT_FALSE(s.status().ended) << s.status().describe();
            EXPECT_TRUE(s.alt_screen());
        }
        s.signal(SIGTERM);
        ASSERT_TRUE(s.wait_exit());
        EXPECT_TRUE(s.terminal_restored());
        EXPECT_TRUE(!s.status().exited || s.status().code != 0) << s.status().describe();
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(TerminalModes, SuspendGivesTheTerminalBackAndContinueRepaints) {
    vt::Options opt;
    opt.job_control = true;  // as started from an interactive shell
    DemoRun run(opt);
    ASSERT_TRUE(run.shows_image_after(0));
    run.s().signal(SIGTSTP);
    ASSERT_TRUE(run.s().wait_until([&] { return run.s().stopped(); }, "the demo to stop"));
    ASSERT_TRUE(run.s().wait_quiet(100));
    EXPECT_TRUE(run.s().terminal_restored());
    run.s().signal(SIGCONT);
    ASSERT_TRUE(run.s().wait_until([&] { return run.s().alt_screen(); }, "the demo to come back"));
    EXPECT_TRUE(run.shows_image_after(0));
    ASSERT_TRUE(run.key_gives("z", "7A"));
    EXPECT_TRUE(run.shows_image_after(1));
    run.s().esc();
    ASSERT_TRUE(run.s().wait_exit());
    EXPECT_EQ(run.s().status().code, 0) << run.s().status().describe();
    EXPECT_TRUE(run.s().terminal_restored());
}

TEST(TerminalBell, ABeepRingsTheTerminalBell) {
    DemoRun run;
    ASSERT_TRUE(run.shows_image_after(0));
    EXPECT_EQ(run.s().bells(), 0);
    ASSERT_TRUE(run.key_gives("B", "42"));
    ASSERT_TRUE(run.s().wait_until([&] { return run.s().bells() == 1; }, "one bell"));
    EXPECT_TRUE(run.shows_image_after(1));  // the bell byte is no glyph on the screen
    run.s().esc();
    ASSERT_TRUE(run.s().wait_exit());
}

// ----------------------------------------------------- keyboard buffer ---

// Keys typed while the program is busy (W: a 1.5 s delay) wait in the PC's
// keyboard buffer of fifteen; each one more is dropped with a bell.
TEST(TerminalKeyboardBuffer, KeysTypedWhileTheProgramIsBusyTakeFifteenPlaces) {
    DemoRun run;
    ASSERT_TRUE(run.shows_image_after(0));
    ASSERT_TRUE(run.key_gives("W", "57"));  // shown as the delay begins
    run.s().send("abcdefghijklmnopqrst");
    ASSERT_TRUE(run.s().wait_for_text(25, "last key: 6F    #16 "));
    ASSERT_TRUE(run.s().wait_quiet(300));
    EXPECT_TRUE(run.s().wait_for_text(25, "last key: 6F    #16 ", 0)) << "keys past the fifteenth were taken";
    EXPECT_EQ(run.s().row_text(20), "6B");  // the log's last five: k to o, in order
    EXPECT_EQ(run.s().row_text(24), "6F");
    EXPECT_EQ(run.s().bells(), 5);
    ASSERT_TRUE(run.s().wait_quiet(100));
    run.s().send("z");  // room again
    ASSERT_TRUE(run.s().wait_for_text(25, "last key: 7A    #17 "));
    run.s().esc();
    ASSERT_TRUE(run.s().wait_exit());
}

// Ctrl-C is the program's next key: the keys typed before it and not yet
// read are given up; keys typed after it follow it.
TEST(TerminalKeyboardBuffer, CtrlCIsReadBeforeTheKeysTypedAheadOfIt) {
    DemoRun run;
    ASSERT_TRUE(run.shows_image_after(0));
    ASSERT_TRUE(run.key_gives("W", "57"));
    run.s().send("abc\x03" "de");
    ASSERT_TRUE(run.s().wait_for_text(25, "last key: 65    #4 "));
    ASSERT_TRUE(run.s().wait_quiet(300));
    EXPECT_TRUE(run.s().wait_for_text(25, "last key: 65    #4 ", 0));
    const char* log[] = {"57", "03", "64", "65"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(run.s().row_text(20 + i), log[i]) << "log row " << 20 + i;
    EXPECT_EQ(run.s().bells(), 0);
    run.s().esc();
    ASSERT_TRUE(run.s().wait_exit());
}

// ------------------------------------------------------- terminal size ---

bool shows_demo(vt::Session& s) {
    for (int row = 1; row <= s.rows(); ++row)
        if (s.row_text(row).find("pcdemo  video mode") != std::string::npos) return true;
    return false;
}

bool shows_something(vt::Session& s) {
    for (int row = 1; row <= s.rows(); ++row)
        if (!s.row_text(row).empty()) return true;
    return false;
}

TEST(TerminalSize, TooSmallShowsANoticeUntilItGrows) {
    // Below 40 x 12: too small even for a viewport.
    struct {
        int rows, cols;
    } cases[] = {{11, 80}, {25, 39}, {8, 30}};
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        // Starting small.
        {
            vt::Options opt;
            opt.rows = c.rows;
            opt.cols = c.cols;
            DemoRun run(opt);
            ASSERT_TRUE(run.s().wait_until([&] { return shows_something(run.s()); }, "a notice"));
            ASSERT_TRUE(run.s().wait_quiet(200));
            EXPECT_FALSE(shows_demo(run.s())) << run.s().screen_text();
            EXPECT_TRUE(run.s().wait_for_text(0, "40", 0));
            EXPECT_TRUE(run.s().wait_for_text(0, "12", 0));
            run.s().resize(25, 80);
            EXPECT_TRUE(run.shows_image_after(0));
            run.s().esc();
            ASSERT_TRUE(run.s().wait_exit());
            EXPECT_TRUE(run.s().terminal_restored());
        }
        // Shrinking while it runs, and keys taken meanwhile.
        {
            DemoRun run;
            ASSERT_TRUE(run.shows_image_after(0));
            run.s().resize(c.rows, c.cols);
            ASSERT_TRUE(run.s().wait_until(
                [&] { return !shows_demo(run.s()) && shows_something(run.s()); },
                "the demo screen to give way to a notice"));
            ASSERT_TRUE(run.s().wait_quiet(100));
            EXPECT_TRUE(run.s().wait_for_text(0, "40", 0));
            EXPECT_TRUE(run.s().wait_for_text(0, "12", 0));
            run.s().resize(25, 80);
            EXPECT_TRUE(run.shows_image_after(0));
            ASSERT_TRUE(run.key_gives("m", "6D"));
            EXPECT_TRUE(run.shows_image_after(1));
        }
    }
}

TEST(TerminalSize, KeysTypedBehindTheNoticeWaitForTheScreen) {
    DemoRun run;
    ASSERT_TRUE(run.shows_image_after(0));
    run.s().resize(8, 30);
    ASSERT_TRUE(run.s().wait_for_text(0, "Terminal too small"));
    // Twenty keys: the first fifteen are held, as many as the PC's keyboard
    // buffer takes; each one more rings the bell.
    run.s().send("abcdefghijklmnopqrst");
    ASSERT_TRUE(run.s().wait_until([&] { return run.s().bells() == 5; }, "five bells"));
    ASSERT_TRUE(run.s().wait_quiet(200));
    Image img;
    ASSERT_TRUE(run.read_image(img));
    EXPECT_EQ(img.row_bytes(20).substr(0, 2), "  ") << "a key acted behind the notice";
    run.s().resize(25, 80);
    ASSERT_TRUE(run.shows_image_after(15));
    EXPECT_EQ(run.s().row_text(20), "6B");  // the log's last five: k to o, in order
    EXPECT_EQ(run.s().row_text(24), "6F");
    EXPECT_EQ(run.s().bells(), 5);
}

TEST(TerminalSize, AnyResizeRepaints) {
    DemoRun run;
    ASSERT_TRUE(run.shows_image_after(0));
    run.s().resize(30, 100);
    ASSERT_TRUE(run.s().wait_quiet(200));
    EXPECT_TRUE(run.shows_image_after(0));
    run.s().resize(25, 80);
    ASSERT_TRUE(run.s().wait_quiet(200));
    EXPECT_TRUE(run.shows_image_after(0));
    // One row fewer: the cursor waits in the key log (row 20), so rows 1 to
    // 24 show.
    run.s().resize(24, 80);
    ASSERT_TRUE(run.s().wait_quiet(200));
    Image img;
    ASSERT_TRUE(run.read_image(img));
    EXPECT_EQ(run.differences(img, 1, 24), "") << run.s().screen_text();
    run.s().send("n");  // logged on row 20; the status row is out of view
    ASSERT_TRUE(run.s().wait_for_text(20, "6E"));
    ASSERT_TRUE(run.s().wait_quiet(200));
    ASSERT_TRUE(run.read_image(img));
    EXPECT_EQ(run.differences(img, 1, 24), "") << run.s().screen_text();
}

// ------------------------------------------------------------ monochrome ---

TEST(TerminalMono, NoColorOrAColourlessTerminalGivesMode7) {
    struct {
        const char* term;
        const char* no_color;  // null: unset
        const char* mode;
    } cases[] = {
        {"xterm-256color", "1", "video mode 7"},
        {"xterm-256color", "yes", "video mode 7"},
        {"xterm-256color", "", "video mode 3"},  // set but empty does not count
        {"xterm-mono", nullptr, "video mode 7"},
        {"vt220", nullptr, "video mode 7"},
        {"xterm-256color", nullptr, "video mode 3"},
        {"xterm", nullptr, "video mode 3"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " NO_COLOR=" + (c.no_color ? c.no_color : "(unset)"));
        vt::Options opt;
        opt.term = c.term;
        if (c.no_color) opt.env = {{"NO_COLOR", c.no_color}};
        DemoRun run(opt);
        EXPECT_TRUE(run.s().wait_for_text(1, c.mode));
        run.s().esc();
        ASSERT_TRUE(run.s().wait_exit());
    }
}

TEST(TerminalMono, AttributesShowAsOnAMonochromeAdapter) {
    vt::Options opt;
    opt.no_color = true;
    DemoRun run(opt);
    ASSERT_TRUE(run.s().wait_for_text(1, "video mode 7"));
    // Every glyph in place and no colour anywhere.
    ASSERT_TRUE(run.shows_image_after(0));

    // The attribute table: background b on row 11 + b, foreground f in
    // column 1 + f, blinking ones 16 columns further right.
    struct {
        int attr;
        bool bold, underline, blink, reverse;
    } cases[] = {
        {0x07, false, false, false, false}, {0x02, false, false, false, false},
        {0x0F, true, false, false, false},  {0x01, false, true, false, false},
        {0x09, true, true, false, false},   {0x70, false, false, false, true},
        {0x87, false, false, true, false},  {0x8F, true, false, true, false},
        {0xF0, false, false, true, true},
    };
    for (auto& c : cases) {
        char name[16];
        std::snprintf(name, sizeof name, "attribute %02X", c.attr);
        SCOPED_TRACE(name);
        int col = 1 + (c.attr & 15) + ((c.attr & 0x80) ? 16 : 0), row = 11 + ((c.attr >> 4) & 7);
        vt::Cell cell = run.s().cell(col, row);
        EXPECT_EQ(cell.ch, static_cast<char32_t>('A' + (c.attr & 15)));
        EXPECT_EQ(cell.bold, c.bold);
        EXPECT_EQ(cell.underline, c.underline);
        EXPECT_EQ(cell.blink, c.blink);
        EXPECT_EQ(cell.reverse, c.reverse);
    }
    run.s().esc();
    ASSERT_TRUE(run.s().wait_exit());
    EXPECT_TRUE(run.s().terminal_restored());
}

// --------------------------------------------------------- no terminal ---

TEST(TerminalMissing, UnusableTerminalTypeIsAClearErrorAndTouchesNothing) {
    for (const char* term : {"", "no-such-terminal", "dumb"}) {
        SCOPED_TRACE(std::string("TERM=") + term);
        vt::Options opt;
        opt.term = term;
        DemoRun run(opt);
        ASSERT_TRUE(run.s().wait_exit());
        EXPECT_TRUE(run.s().status().exited) << run.s().status().describe();
        EXPECT_NE(run.s().status().code, 0);
        EXPECT_TRUE(run.s().wait_for_text(0, "terminal"));  // the message, on stderr
        EXPECT_FALSE(shows_demo(run.s())) << run.s().screen_text();
        EXPECT_TRUE(run.s().terminal_restored());
    }
}

TEST(TerminalMissing, NoControllingTerminalIsAClearError) {
    char tmpl[] = "/tmp/pcdemo-notty-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string out = dir + "/out", err = dir + "/err";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setsid();  // a new session has no controlling terminal
        int in = open("/dev/null", O_RDONLY);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        execl(PCDEMO_PATH, PCDEMO_PATH, static_cast<char*>(nullptr));
        _exit(126);
    }
    int st = 0;
    pid_t r = 0;
    for (int i = 0; i < 500 && r == 0; ++i) {
        r = waitpid(pid, &st, WNOHANG);
        if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (r == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        FAIL() << "the demo did not stop without a terminal";
    }
    auto slurp = [](const std::string& path) {
        std::ifstream f(path);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    std::string said = slurp(err);
    ASSERT_TRUE(WIFEXITED(st)) << "killed by signal " << WTERMSIG(st);
    EXPECT_NE(WEXITSTATUS(st), 0);
    EXPECT_NE(WEXITSTATUS(st), 126) << "could not start the demo";
    EXPECT_NE(said.find("terminal"), std::string::npos) << "stderr: " << said;
    EXPECT_EQ(slurp(out), "");
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
