// lumeda and carvolt under several terminal types, each shown by an emulator
// with a light theme's default colours (dark grey on white) that erases the
// way the type's capabilities say (in the pen's background only with
// back_color_erase). Each screen is compared cell by cell with the same
// screen on the reference terminal (xterm-256color, libvterm's own dark
// colours): the same glyphs and PC colours, and no cell in the terminal's
// default colours, so nothing of the PC's black turns into a light theme's
// white. A type without colours is compared with the reference under
// NO_COLOR: the monochrome adapter's attributes, in the terminal's own
// default colours, which its user chose to be readable together.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "terminal/term_caps.h"
#include "terminal/term_style.h"
#include "vt_session.h"

namespace fs = std::filesystem;

namespace {

const std::string LUMEDA_TOP = "Top Of File:";
const std::string LUMEDA_PROMPT = "F6:Dump Text, F9:Load Text";
const std::string CARVOLT_ABOUT = "Press \"ENTER\" to continue.";
const std::string CARVOLT_PROMPT = "» Enter Menu Name (just Enter to abort):";

struct TermType {
    const char* term;
    term::Palette palette;  // what the backend must make of it
    bool colorterm = false;  // COLORTERM=truecolor in the environment
};

const TermType TYPES[] = {
    {"xterm-256color", term::Palette::Colors256},
    {"tmux-256color", term::Palette::Colors256},  // no back_color_erase
    {"screen-256color", term::Palette::Colors256},  // nor here
    {"linux", term::Palette::Colors8},           // bright foregrounds in bold
    {"vt220", term::Palette::Mono},
    {"rxvt-unicode-256color", term::Palette::Colors256},
    {"xterm-foo", term::Palette::Colors256},  // no entry: built-in xterm capabilities
    {"xterm-256color", term::Palette::Direct, true},
    {"tmux-256color", term::Palette::Direct, true},
    // GNU screen's types pass no 24-bit colour on, whatever COLORTERM says.
    {"screen-256color", term::Palette::Colors256, true},
};

// What a terminal type's capabilities say, as the backend reads them.
term::TermCaps caps_of(const char* term) {
    term::TermCaps caps;
    EXPECT_TRUE(term::terminal_caps(term, caps)) << term;
    return caps;
}

bool has_entry(const char* term) {
    term::TermCaps caps;
    bool found = term::load_terminfo(term, caps);
    return found;
}

// One screen as the emulator showed it.
struct Screen {
    std::vector<vt::Cell> cells;  // row by row, 80 x 25
    bool cursor_visible = true;
    int cursor_col = 0, cursor_row = 0;
    const vt::Cell& at(int col, int row) const { return cells[(row - 1) * 80 + (col - 1)]; }
};

Screen snapshot(const vt::Session& s) {
    Screen shot;
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) shot.cells.push_back(s.cell(col, row));
    shot.cursor_visible = s.cursor_visible();
    shot.cursor_col = s.cursor_col();
    shot.cursor_row = s.cursor_row();
    return shot;
}

bool blank(const vt::Cell& c) { return c.ch == U' ' || c.ch == 0x00A0; }

// What is wrong with the kind of a cell's colours on `palette`: on 256
// colours no basic palette entry, only entries of the cube or grey ramp a
// few steps from the PC's RGB; on 24-bit colour the PC's exact RGB values.
std::string colour_kind_problems(const vt::Cell& c, term::Palette palette) {
    std::string d;
    for (bool background : {false, true}) {
        const int index = background ? c.bg_index : c.fg_index;
        const char* which = background ? "background" : "foreground";
        if (index == -1) continue;  // reported as a default colour
        if (palette == term::Palette::Colors256 && (index < 16 || vt::colour_gap(c, background) < 0))
            d += std::string(which) + " palette entry " + std::to_string(index) + "; ";
        if (palette == term::Palette::Direct && ((background ? c.bg_rgb : c.fg_rgb) < 0 || vt::colour_gap(c, background) != 0))
            d += std::string(which) + " not a PC colour's RGB; ";
    }
    return d;
}

// Every difference between `got` (terminal type `type`) and the reference
// screen, at most a dozen.
std::string differences(const Screen& got, const Screen& ref, const TermType& type) {
    std::string all;
    int listed = 0;
    const bool mono = type.palette == term::Palette::Mono;
    const bool bold_bright = type.palette == term::Palette::Colors8;
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            const vt::Cell &c = got.at(col, row), &r = ref.at(col, row);
            const int fg = vt::pc_foreground(r), bg = vt::pc_background(r);
            std::string d;
            if (mono) {
                // The monochrome adapter's looks: attributes, no colour.
                if (c.fg_index != -1 || c.bg_index != -1 || r.fg_index != -1 || r.bg_index != -1) d += "a colour; ";
                if (c.utf8 != r.utf8) d += "glyph " + c.utf8 + ", want " + r.utf8 + "; ";
                if (c.reverse != r.reverse) d += "reverse; ";
                if (c.underline != r.underline) d += "underline; ";
                if (!blank(r) && c.bold != r.bold) d += "bold; ";
                if (!blank(r) && c.blink != r.blink) d += "blink; ";
            } else {
                if (r.fg_index == -1 || r.bg_index == -1) d += "the reference cell is in a default colour; ";
                d += colour_kind_problems(c, type.palette);
                if (c.utf8 != r.utf8) d += "glyph " + c.utf8 + ", want " + r.utf8 + "; ";
                if (c.fg_index == -1) d += "default foreground; ";
                if (c.bg_index == -1) d += "default background; ";
                if (vt::pc_background(c) != bg)
                    d += "background " + std::to_string(vt::pc_background(c)) + ", want " + std::to_string(bg) + "; ";
                if (!blank(r) && vt::pc_foreground(c, bold_bright) != fg)
                    d += "foreground " + std::to_string(vt::pc_foreground(c, bold_bright)) + ", want " +
                         std::to_string(fg) + "; ";
                if (c.reverse || c.underline) d += "reverse or underline; ";
            }
            if (!d.empty() && listed++ < 12)
                all += "  cell (" + std::to_string(col) + ", " + std::to_string(row) + "): " + d + "\n";
        }
    if (listed > 12) all += "  ... " + std::to_string(listed - 12) + " more\n";
    if (got.cursor_visible != ref.cursor_visible) all += got.cursor_visible ? "  cursor shown\n" : "  cursor hidden\n";
    if (got.cursor_visible && (got.cursor_col != ref.cursor_col || got.cursor_row != ref.cursor_row))
        all += "  cursor at (" + std::to_string(got.cursor_col) + ", " + std::to_string(got.cursor_row) + ")\n";
    return all;
}

// A program run in a scratch directory, under one terminal type.
class Run {
public:
    // `reference`: libvterm's own dark colours, erasing in the pen's
    // background; else a light theme that erases as `term` says.
    // `no_color`: NO_COLOR set.
    Run(const char* program, const char* term, bool reference, bool no_color = false, bool colorterm = false) {
        char tmpl[] = "/tmp/terminals_XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
        dir_ = tmpl;
        fs::path exe = dir_ / fs::path(program).filename();
        fs::copy_file(program, exe);
        vt::Options o;
        o.program = exe.string();
        o.cwd = dir_.string();
        o.term = term;
        o.env = {{"LC_ALL", "C.UTF-8"}};
        if (colorterm) o.env.emplace_back("COLORTERM", "truecolor");
        o.no_color = no_color;
        if (!reference) {
            o.default_fg = vt::LIGHT_FG;
            o.default_bg = vt::LIGHT_BG;
            o.back_color_erase = caps_of(term).bce;
        }
        session_ = std::make_unique<vt::Session>(o);
    }
    ~Run() {
        session_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    vt::Session& s() { return *session_; }

    // Waits for `text` on `row` and for the output to settle.
    testing::AssertionResult shows(int row, const std::string& text) {
        testing::AssertionResult r = s().wait_for_text(row, text);
        if (!r) return r;
        return s().wait_quiet(100);
    }

private:
    fs::path dir_;
    std::unique_ptr<vt::Session> session_;
};

// One program's walk: its screens and every byte it wrote.
struct Walk {
    std::vector<Screen> shots;
    std::string raw;
};

// The screens of one program's walk: lumeda's first page and F1 prompt,
// carvolt's about box and name prompt; then the program is left and the
// terminal checked.
Walk lumeda_walk(const char* term, bool reference, bool no_color, bool colorterm) {
    Run run(LUMEDA_EXE, term, reference, no_color, colorterm);
    Walk walk;
    EXPECT_TRUE(run.shows(25, LUMEDA_TOP));
    walk.shots.push_back(snapshot(run.s()));
    run.s().send_key(vt::Key::F1);
    EXPECT_TRUE(run.shows(25, LUMEDA_PROMPT));
    walk.shots.push_back(snapshot(run.s()));
    run.s().esc();
    EXPECT_TRUE(run.s().wait_exit());
    EXPECT_EQ(run.s().status().code, 0);
    EXPECT_TRUE(run.s().terminal_restored());
    walk.raw = run.s().raw_output();
    return walk;
}

Walk carvolt_walk(const char* term, bool reference, bool no_color, bool colorterm) {
    Run run(CARVOLT_EXE, term, reference, no_color, colorterm);
    Walk walk;
    EXPECT_TRUE(run.shows(25, CARVOLT_ABOUT));
    walk.shots.push_back(snapshot(run.s()));
    run.s().enter();
    EXPECT_TRUE(run.shows(5, CARVOLT_PROMPT));
    walk.shots.push_back(snapshot(run.s()));
    run.s().enter();  // no name: carvolt stops, after one more Enter
    EXPECT_TRUE(run.shows(0, "Nothing Done!"));
    run.s().enter();
    EXPECT_TRUE(run.s().wait_exit());
    EXPECT_TRUE(run.s().terminal_restored());
    walk.raw = run.s().raw_output();
    return walk;
}

// Each type's screens against the reference's: xterm-256color in colour,
// or with NO_COLOR for a monochrome type (the programs then choose the
// monochrome adapter's attributes). On 256 and 24-bit colour no byte the
// program wrote names one of the 16 basic colours.
void compare_under_every_type(Walk (*walk)(const char*, bool, bool, bool), const char* const names[]) {
    const std::vector<Screen> colour = walk("xterm-256color", true, false, false).shots;
    const std::vector<Screen> mono = walk("xterm-256color", true, true, false).shots;
    ASSERT_EQ(colour.size(), 2u);
    ASSERT_EQ(mono.size(), 2u);
    for (const TermType& type : TYPES) {
        const std::vector<Screen>& ref = type.palette == term::Palette::Mono ? mono : colour;
        SCOPED_TRACE(std::string(type.term) + (type.colorterm ? " COLORTERM=truecolor" : ""));
        if (std::string(type.term) == "xterm-foo") ASSERT_FALSE(has_entry(type.term));
        else ASSERT_TRUE(has_entry(type.term)) << "terminfo lacks it";
        EXPECT_EQ(term::palette_for(caps_of(type.term), false, type.colorterm && term::colorterm_direct("truecolor", type.term)),
                  type.palette);
        const Walk got = walk(type.term, false, false, type.colorterm);
        ASSERT_EQ(got.shots.size(), ref.size());
        for (size_t i = 0; i < got.shots.size(); ++i) EXPECT_EQ(differences(got.shots[i], ref[i], type), "") << names[i];
        if (type.palette == term::Palette::Colors256 || type.palette == term::Palette::Direct) {
            EXPECT_EQ(vt::basic_colour_codes(got.raw), "");
        }
    }
}

TEST(Terminals, LumedaShowsThePcColoursUnderEveryTerminalType) {
    const char* const names[] = {"the first page", "the F1 prompt"};
    compare_under_every_type(lumeda_walk, names);
}

TEST(Terminals, CarvoltShowsThePcColoursUnderEveryTerminalType) {
    const char* const names[] = {"the about box", "the name prompt"};
    compare_under_every_type(carvolt_walk, names);
}

// The reference itself, against what the programs put on the PC screen.
TEST(Terminals, TheReferenceShowsThePcCursorOnlyWhereItWouldBeSeen) {
    const std::vector<Screen> lumeda = lumeda_walk("xterm-256color", true, false, false).shots;
    for (const Screen& page : lumeda) {
        // The parked cursor: a black full block on light grey at (80, 25).
        const vt::Cell& parked = page.at(80, 25);
        EXPECT_EQ(parked.cp437, 0xDB);
        EXPECT_EQ(vt::pc_foreground(parked), 0);
        EXPECT_EQ(vt::pc_background(parked), 7);
        EXPECT_FALSE(page.cursor_visible);
    }
    const std::vector<Screen> carvolt = carvolt_walk("xterm-256color", true, false, false).shots;
    const Screen& prompt = carvolt[1];
    ASSERT_TRUE(prompt.cursor_visible);
    // Just after the prompt's text and its blank.
    std::string before;
    for (int col = 1; col < prompt.cursor_col; ++col) before += prompt.at(col, prompt.cursor_row).utf8;
    EXPECT_EQ(before.substr(before.size() - CARVOLT_PROMPT.size() - 1), CARVOLT_PROMPT + " ");
}

// A terminal that cannot hide its cursor (no civis, as a VT100) has it
// where the PC's hidden cursor is parked, the viewer's block at the end of
// row 25, on the PC's own size and through an 80 x 24 viewport, not where
// the drawing stopped.
TEST(Terminals, ACursorThatCannotBeHiddenWaitsWhereThePcParksIt) {
    ASSERT_TRUE(caps_of("vt100").civis.empty());
    for (int rows : {25, 24}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        char tmpl[] = "/tmp/terminals_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        const fs::path dir = tmpl;
        fs::copy_file(LUMEDA_EXE, dir / "lumeda");
        {
            vt::Options o;
            o.program = (dir / "lumeda").string();
            o.cwd = dir.string();
            o.term = "vt100";
            o.rows = rows;
            vt::Session s(o);
            auto parked = [&] { return s.cursor_col() == 80 && s.cursor_row() == rows; };
            for (vt::Key key : {vt::Key::PgDn, vt::Key::End, vt::Key::F1}) {
                ASSERT_TRUE(s.wait_quiet(100));
                EXPECT_TRUE(s.wait_until(parked, "the cursor at the parked block")) << s.screen_text();
                s.send_key(key);
            }
            ASSERT_TRUE(s.wait_for_text(rows, "F6:Dump Text"));
            ASSERT_TRUE(s.wait_quiet(100));
            EXPECT_TRUE(s.wait_until(parked, "the cursor at the parked block")) << s.screen_text();
            s.esc();
            ASSERT_TRUE(s.wait_exit());
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

TEST(Terminals, AnUnknownTerminalTypeIsRefusedWithOneToTry) {
    const struct {
        const char* term;
        const char* suggested;
    } CASES[] = {{"foo-bar", "xterm-256color"}, {"tmux-foo", "screen-256color"}};
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.term);
        ASSERT_FALSE(has_entry(c.term));
        vt::Options o;
        o.program = LUMEDA_EXE;
        o.term = c.term;
        vt::Session s(o);
        ASSERT_TRUE(s.wait_exit());
        EXPECT_NE(s.status().code, 0);
        EXPECT_TRUE(s.wait_for_text(0, std::string("unknown terminal type '") + c.term + "' (try TERM=" +
                                           c.suggested + ")"));
    }
}

}  // namespace
