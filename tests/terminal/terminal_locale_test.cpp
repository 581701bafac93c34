// The programs in the C, C.UTF-8 and a Latin-1 locale, each watched through
// a terminal emulator that reads that locale's encoding: every byte sent is
// a character of the encoding, the line-drawing set is off whenever the
// screen is complete, and every glyph shows in one cell as the locale's own
// character, a line-drawing glyph or an ASCII stand-in. Typed characters
// arrive in the locale's encoding.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "pc/cp437.h"
#include "vt_session.h"

namespace fs = std::filesystem;

namespace {

struct LocaleCase {
    const char* name;     // for the test's name
    const char* locale;   // LC_ALL of the program
    const char* charset;  // what the emulated terminal reads
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.locale; }

const LocaleCase LOCALES[] = {
    {"C", "C", "ANSI_X3.4-1968"},
    {"C_UTF8", "C.UTF-8", "UTF-8"},
    {"Latin1", "en_US.ISO-8859-1", "ISO-8859-1"},
};

// The box glyphs 0xB3-0xDA and the single lines a line-drawing set shows
// for them: the same arms, double lines as single ones.
const std::u8string BOXES = u8"│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌";
const std::u32string SINGLES = U"│┤┤┤┐┐┤│┐┘┘┘┐└┴┬├─┼├├└┌┴┬├─┼┴┴┬┬└└┌┌┼┼┘┌";

std::u32string decode_utf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        int n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        char32_t c = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (s[i + k] & 0x3F);
        out += c;
        i += n;
    }
    return out;
}

// What one glyph should look like.
struct Rendition {
    char32_t glyph = 0;          // exactly this
    bool any_ascii = false;      // some printable ASCII character
    bool reversed_blank = false;  // a blank in reverse video: solid in its foreground
};

class Locale : public ::testing::TestWithParam<LocaleCase> {
protected:
    void SetUp() override {
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        std::string saved = current ? current : "C";
        bool installed = std::setlocale(LC_CTYPE, GetParam().locale) != nullptr;
        std::setlocale(LC_CTYPE, saved.c_str());
        if (!installed)
            GTEST_SKIP() << "locale " << GetParam().locale
                         << " is not generated here (test.sh generates it with localedef, as root)";
        char tmpl[] = "/tmp/locale_e2e_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    bool utf8() const { return std::string(GetParam().charset) == "UTF-8"; }
    bool latin1() const { return std::string(GetParam().charset) == "ISO-8859-1"; }

    std::unique_ptr<vt::Session> start(const std::string& program, const char* term = "xterm-256color") {
        vt::Options opt;
        opt.term = term;
        opt.program = program;
        opt.cwd = dir_.string();
        opt.locale = GetParam().locale;
        opt.charset = GetParam().charset;
        return std::make_unique<vt::Session>(opt);
    }

    // How code page 437 byte `b` shows in this locale; `block` stands for
    // the full block in plain text (0: in a cell, as a reversed blank).
    Rendition rendition(uint8_t b, char32_t block = 0) const {
        char32_t u = CP437_UNICODE[b];
        if (utf8() || (u >= 0x20 && u < 0x7F) || (latin1() && u >= 0xA0 && u <= 0xFF)) return {u};
        if (b >= 0xB3 && b <= 0xDA) return {SINGLES[b - 0xB3]};
        switch (b) {
        case 0xB0: case 0xB1: case 0xB2: case 0xDC: case 0xDD: case 0xDE: case 0xDF:
            return {U'▒'};
        case 0xDB:
            if (block) return {block};
            return {0, false, true};
        case 0xFE:
            return {U'◆'};
        default:
            return {0, true, false};
        }
    }

    // A UTF-8 text as this locale's terminal shows it, for texts whose
    // characters are box glyphs, « » or ASCII.
    std::string shown(const std::string& text) const {
        if (utf8()) return text;
        std::string out;
        for (char32_t c : decode_utf8(text)) {
            size_t box = std::u32string(decode_utf8(std::string(BOXES.begin(), BOXES.end()))).find(c);
            if (box != std::u32string::npos) c = SINGLES[box];
            else if (!latin1() && c == U'«') c = U'<';
            else if (!latin1() && c == U'»') c = U'>';
            else if (!latin1() && c == U'é') c = U'e';
            out += vt::utf8_of(c);
        }
        return out;
    }

    // Differences between a cell and the rendition of byte `b` in PC
    // foreground `fg`, or "".
    std::string cell_difference(const vt::Cell& cell, uint8_t b, int fg, char32_t block = 0) const {
        Rendition r = rendition(b, block);
        char buf[128];
        if (r.reversed_blank) {
            if (cell.ch != U' ' || !cell.reverse || vt::pc_foreground(cell) != fg) {
                std::snprintf(buf, sizeof buf, "U+%04X%s in %d, want a reversed blank in %d", unsigned(cell.ch),
                              cell.reverse ? " reversed" : "", vt::pc_foreground(cell), fg);
                return buf;
            }
            return "";
        }
        bool ok = r.any_ascii ? cell.ch >= 0x20 && cell.ch < 0x7F : cell.ch == r.glyph;
        if (ok) return "";
        std::snprintf(buf, sizeof buf, "U+%04X, want %s U+%04X", unsigned(cell.ch), r.any_ascii ? "ASCII, not" : "",
                      unsigned(r.any_ascii ? cell.ch : r.glyph));
        return buf;
    }

    // Every byte the program sent is a character of the locale's encoding
    // (UTF-8: no line-drawing set at all), and the line-drawing set is off.
    testing::AssertionResult bytes_fit(const vt::Session& s) const {
        const std::string& raw = s.raw_output();
        bool on = false;
        for (size_t i = 0; i < raw.size(); ++i) {
            auto b = static_cast<unsigned char>(raw[i]);
            bool foreign = utf8() ? false : latin1() ? b >= 0x80 && b < 0xA0 : b >= 0x80;
            if (foreign)
                return testing::AssertionFailure() << "byte " << int(b) << " at " << i << " is no character of "
                                                   << GetParam().charset;
            // ESC ( 0 and ESC ( B (xterm), SO and SI (screen, linux).
            if (raw.compare(i, 3, "\x1B(0") == 0 || raw[i] == '\x0E') on = true;
            if (raw.compare(i, 3, "\x1B(B") == 0 || raw[i] == '\x0F') on = false;
        }
        if (utf8() && (raw.find("\x1B(0") != std::string::npos || raw.find('\x0E') != std::string::npos))
            return testing::AssertionFailure() << "the line-drawing set in a UTF-8 locale";
        if (utf8()) {
            std::u32string text = decode_utf8(raw);
            std::string again;
            for (char32_t c : text) append_utf8(again, c);
            if (again != raw) return testing::AssertionFailure() << "output that is not UTF-8";
        }
        if (on) return testing::AssertionFailure() << "the line-drawing set is left on";
        return testing::AssertionSuccess();
    }

    // pcdemo shows all 256 glyphs in rows 2-9, columns 41-72, grey on black.
    // In what is left after the end (`dump`) they are plain text: the full
    // block is `block`, no reversed blank.
    std::string glyph_block_differences(const vt::Session& s, int shift, bool dump, char32_t block = 0) const {
        const bool trimmed_end = dump;
        std::string all;
        int listed = 0;
        for (int b = 0; b < 256; ++b) {
            int col = 41 + b % 32, row = 2 + b / 32 + shift;
            if (row < 1) continue;
            vt::Cell cell = s.cell(col, row);
            if (trimmed_end && b == 0xFF && cell.ch == U' ') continue;  // a blank at a row's end is left out
            std::string d = cell_difference(cell, static_cast<uint8_t>(b), 7, dump ? block : 0);
            if (dump && (cell.fg_index != -1 || cell.bg_index != -1 || cell.reverse))
                d += " not in the terminal's own colours";
            if (!d.empty() && listed++ < 12) all += "  byte " + std::to_string(b) + ": " + d + "\n";
        }
        for (int row = 2; row <= 9; ++row)
            if (row + shift >= 1 && s.cell(73, row + shift).ch != U' ') all += "  a glyph too many on row " + std::to_string(row) + "\n";
        return all;
    }

    fs::path dir_;
};

std::string rep(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

TEST_P(Locale, EveryGlyphShowsInOneCellTypedCharactersArriveAndTheExitDumpFollows) {
    // The full block in plain text outside UTF-8: the block of the
    // terminal's line-drawing set where it has one (screen's and the Linux
    // console's '0', which the emulator's set lacks and shows as '0'), else
    // its checkerboard.
    const struct {
        const char* term;
        char32_t block;
    } TERMS[] = {{"xterm-256color", U'\u2592'}, {"screen-256color", U'0'}, {"linux", U'0'}};
    for (const auto& [term, block] : TERMS) {
        SCOPED_TRACE(term);
        auto s = start(PCDEMO_PATH, term);
        ASSERT_TRUE(s->wait_for_text(1, "pcdemo"));
        ASSERT_TRUE(s->wait_quiet(150));
        EXPECT_EQ(glyph_block_differences(*s, 0, false), "") << s->screen_text();
        EXPECT_TRUE(bytes_fit(*s));
        // The bottom-right cell holds ■ in white on red.
        EXPECT_EQ(cell_difference(s->cell(80, 25), 0xFE, 15), "");

        // é and £ as the locale's terminal sends them.
        const std::string e_acute = latin1() ? "\xE9" : "\xC3\xA9", pound = latin1() ? "\xA3" : "\xC2\xA3";
        s->send(e_acute);
        ASSERT_TRUE(s->wait_for_text(25, "last key: 82    #1 "));
        s->send(pound);
        ASSERT_TRUE(s->wait_for_text(25, "last key: 9C    #2 "));
        s->esc();
        ASSERT_TRUE(s->wait_exit());
        EXPECT_EQ(s->status().code, 0) << s->status().describe();
        EXPECT_TRUE(s->terminal_restored());
        EXPECT_TRUE(bytes_fit(*s));

        // The screen printed on the normal screen shows the glyphs alike.
        int last = 0;
        for (int row = 1; row <= 25; ++row)
            if (s->row_text(row).find("last key: 1B") != std::string::npos) last = row;
        ASSERT_GT(last, 0) << s->screen_text();
        EXPECT_EQ(glyph_block_differences(*s, last - 25, true, block), "") << s->screen_text();
    }
}

TEST_P(Locale, CarvoltsFramesAndDecorationsAndATypedName) {
    const std::string PROMPT = "» Enter Menu Name (just Enter to abort):";
    const std::string ENTER_PROMPT = "»»══» Press \"ENTER\" to continue. «══««";
    auto s = start(CARVOLT_PATH);
    ASSERT_TRUE(s->wait_for_text(25, shown(ENTER_PROMPT)));
    ASSERT_TRUE(s->wait_quiet(100));
    EXPECT_TRUE(bytes_fit(*s));
    const std::string pad4(4, ' '), pad9(9, ' ');
    EXPECT_EQ(s->row_text(1), shown(pad4 + "╒" + rep("═", 18) + "╤" + rep("═", 10) + "╤" + rep("═", 13) + "╤" +
                                    rep("═", 25) + "╕"));
    EXPECT_EQ(s->row_text(2).find(shown("│ Quilmarn Upgrade │ V")), 4u);
    EXPECT_EQ(s->row_text(3), shown(pad4 + "╘" + rep("═", 18) + "╧" + rep("═", 10) + "╧" + rep("═", 13) + "╧" +
                                    rep("═", 25) + "╛"));
    EXPECT_EQ(s->row_text(8), shown(pad9 + "╒" + rep("═", 59) + "╕"));
    EXPECT_EQ(s->row_text(9), shown(pad9 + "│ «*» Quilmarn Upgrade «*» Version 5.20 «*» 07 May 1989 «*» │"));
    EXPECT_EQ(s->row_text(10), shown(pad9 + "╞" + rep("═", 59) + "╡"));
    EXPECT_EQ(s->row_text(18), shown(pad9 + "╘" + rep("═", 59) + "╛"));
    EXPECT_EQ(s->row_text(25).find(shown(ENTER_PROMPT)), 20u);

    s->enter();
    ASSERT_TRUE(s->wait_for_text(5, shown(PROMPT)));
    s->send(latin1() ? "caf\xE9" : "caf\xC3\xA9");
    s->enter();
    ASSERT_TRUE(s->wait_for_text(8, shown("»»══» Menu Not Found: CAFé.EXE")));
    ASSERT_TRUE(s->wait_for_text(10, shown(PROMPT)));
    EXPECT_EQ(s->row_text(5), shown(PROMPT + " café"));
    s->enter();  // no name: nothing done
    ASSERT_TRUE(s->wait_for_text(12, shown("│ »»══» Nothing Done! │")));
    s->enter();
    ASSERT_TRUE(s->wait_exit());
    EXPECT_EQ(s->status().code, 7) << s->status().describe();
    EXPECT_TRUE(s->terminal_restored());
    EXPECT_TRUE(bytes_fit(*s));
}

TEST_P(Locale, LumedasPagesAndItsParkedCursorBlock) {
    const std::string STATPGDN = " Top Of File:       End,       PgDn,          DnArrow,     F1:Switch, Esc:Exit";
    fs::copy_file(LUMEDA_EXE, dir_ / "lumeda");
    std::ofstream(dir_ / "LUMEDA.TXT", std::ios::binary) << "Sample\r\nCaf\x82 \xC9\xCD\xBB \x01 \x9C\r\n";
    auto s = start((dir_ / "lumeda").string());
    ASSERT_TRUE(s->wait_for_text(25, "Of File:"));
    ASSERT_TRUE(s->wait_quiet(100));
    // The cursor parks on a full block in black on grey at the corner.
    EXPECT_EQ(s->row_text(25), STATPGDN + (utf8() ? " █" : ""));
    EXPECT_EQ(cell_difference(s->cell(80, 25), 0xDB, 0), "");

    s->send_key(vt::Key::F1);
    ASSERT_TRUE(s->wait_for_text(25, "F9:Load Text"));
    s->send_key(vt::Key::F9);
    const std::string line = utf8() ? "Café ╔═╗ ☺ £" : latin1() ? "Café ┌─┐ o £" : "Cafe ┌─┐ o L";
    ASSERT_TRUE(s->wait_for_text(2, line));
    EXPECT_EQ(s->row_text(2), line);
    EXPECT_TRUE(bytes_fit(*s));
    s->send_key(vt::Key::CtrlC);
    ASSERT_TRUE(s->wait_exit());
    EXPECT_EQ(s->status().code, 0);
    EXPECT_TRUE(s->terminal_restored());
    EXPECT_TRUE(bytes_fit(*s));
}

INSTANTIATE_TEST_SUITE_P(Terminal, Locale, ::testing::ValuesIn(LOCALES),
                         [](const testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.name); });

}  // namespace
