// Glyphs in the locale's encoding: which bytes each CP437 glyph goes out as,
// checked against the C library's own tables for the codeset and against a
// terminal emulator for the line-drawing set; typed characters back to the
// key decoder.
#include "terminal/term_glyphs.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <vterm.h>

#include <optional>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "terminal/keydecode.h"
#include "terminal/term_caps.h"

namespace {

using term::CharSet;
using term::GlyphForm;
using term::GlyphSet;

// Takes the four line-drawing strings from the terminal's terminfo entry. The braces fill
// LineDrawing by position, so their order must match its fields. A missing entry marks the test as
// failed but still returns, with whatever caps holds.
term::LineDrawing line_drawing_of(const char* term) {
    term::TermCaps caps;
    EXPECT_TRUE(term::load_terminfo(term, caps)) << "no terminfo entry for " << term;
    return {caps.acsc, caps.smacs, caps.rmacs, caps.enacs};
}

std::string utf8(char32_t c) {
    std::string s;
    append_utf8(s, c);
    return s;
}

// Byte `b` of `codeset` as a code point, by the C library's conversion.
std::optional<char32_t> decode_byte(const char* codeset, uint8_t b) {
    // Naming the byte order keeps iconv from putting a byte order mark in front, which would break
    // the four-byte check below.
    iconv_t cd = iconv_open("UTF-32LE", codeset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    char in = static_cast<char>(b), out[8];
    char *ip = &in, *op = out;
    size_t il = 1, ol = sizeof out;
    // Four bytes of output are exactly one UTF-32 code point. A byte that the codeset does not
    // define makes iconv fail, and the caller gets nullopt.
    bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && op - out == 4;
    iconv_close(cd);
    if (!ok) return std::nullopt;
    char32_t c = 0;
    // Puts the little-endian bytes together from the highest down: E9 in ISO-8859-1 comes out as
    // E9 00 00 00 and gives 0xE9.
    for (int k = 3; k >= 0; --k) c = (c << 8) | static_cast<uint8_t>(out[k]);
    return c;
}

// The glyph the terminal shows for `bytes` sent in `set`, read from libvterm
// (which decodes UTF-8; a single-byte encoding is converted first).
char32_t shown_by_emulator(const term::LineDrawing& acs, const term::GlyphForm& f, const char* codeset) {
    std::string text;
    for (int i = 0; i < f.len; ++i) {
        auto b = static_cast<uint8_t>(f.bytes[i]);
        // ASCII bytes stand for themselves; higher ones are converted first because the emulator
        // is set to UTF-8. An undefined byte becomes "?", which then fails the caller's
        // comparison.
        auto c = b < 0x80 ? std::optional<char32_t>(b) : decode_byte(codeset, b);
        text += c ? utf8(*c) : "?";
    }
    // A form from the line-drawing set is wrapped as a terminal needs it: enacs makes the set
    // available, smacs switches to it, and rmacs switches back after the text.
    std::string feed = f.set == term::CharSet::Alternate ? acs.enacs + acs.smacs + text + acs.rmacs : text;
    VTerm* vt = vterm_new(2, 10);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    vterm_input_write(vt, feed.data(), feed.size());
    VTermScreenCell cell, next;
    vterm_screen_get_cell(screen, VTermPos{0, 0}, &cell);
    vterm_screen_get_cell(screen, VTermPos{0, 1}, &next);
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
    vterm_free(vt);
    // The cursor started in column 0, so any column but 1 means that the glyph took no cell or
    // more than one. The 0 returned matches no expected character.
    if (cursor.col != 1) return 0;  // not exactly one cell
    // libvterm leaves the first character of an untouched cell at 0, which looks like a blank on
    // the screen.
    return cell.chars[0] ? cell.chars[0] : U' ';
}

// ------------------------------------------------------------ the table ---

TEST(GlyphSet, Utf8LocaleSendsEveryGlyphAsItsUtf8) {
    // Both spellings of the codeset name have to be recognized as UTF-8.
    for (const char* name : {"UTF-8", "utf8"}) {
        term::GlyphSet g(name, line_drawing_of("xterm-256color"), true);
        EXPECT_TRUE(g.utf8());
        // Although xterm's line-drawing strings are given, they must go unused: UTF-8 can express
        // the box glyphs directly.
        EXPECT_FALSE(g.uses_alternate());
        for (int b = 0; b < 256; ++b) {
            const term::GlyphForm& f = g.cell(static_cast<uint8_t>(b));
            EXPECT_EQ(std::string(f.bytes, f.len), utf8(CP437_UNICODE[b])) << "byte " << b;
            EXPECT_EQ(f.set, term::CharSet::Any);
            EXPECT_FALSE(f.reverse);
        }
    }
}

// One expectation: the CP437 byte ch goes out as bytes in the given set and is seen as shows. The
// last two differ for line drawing: 0xCD goes out as "q" in the alternate set and is seen as ─.
struct FormCase {
    const char* codeset;
    const char* term;  // nullptr: no line-drawing set
    uint8_t ch;
    const char* bytes;
    term::CharSet set;
    char32_t shows;
};

// Latin-1 and Latin-9 have most letters; ASCII only its own; box glyphs use
// xterm's line-drawing set (single lines only) or, without one, + - |.
const FormCase FORM_CASES[] = {
    {"ISO-8859-1", "xterm-256color", 0x82, "\xE9", term::CharSet::Normal, U'é'},
    {"ISO-8859-1", "xterm-256color", 0x81, "\xFC", term::CharSet::Normal, U'ü'},
    {"ISO-8859-1", "xterm-256color", 0x9C, "\xA3", term::CharSet::Normal, U'£'},
    {"ISO-8859-1", "xterm-256color", 0x9D, "\xA5", term::CharSet::Normal, U'¥'},
    {"ISO-8859-1", "xterm-256color", 0xAB, "\xBD", term::CharSet::Normal, U'½'},
    {"ISO-8859-1", "xterm-256color", 0xF8, "\xB0", term::CharSet::Normal, U'°'},
    {"ISO-8859-1", "xterm-256color", 0xAE, "\xAB", term::CharSet::Normal, U'«'},
    {"ISO-8859-1", "xterm-256color", 0x14, "\xB6", term::CharSet::Normal, U'¶'},
    {"ISO-8859-1", "xterm-256color", 0xFF, "\xA0", term::CharSet::Normal, 0xA0},
    {"ISO-8859-1", "xterm-256color", 'A', "A", term::CharSet::Any, U'A'},  // xterm's set keeps A
    {"ISO-8859-1", "xterm-256color", 'q', "q", term::CharSet::Normal, U'q'},  // ... not q
    {"ISO-8859-1", "xterm-256color", 0x00, " ", term::CharSet::Any, U' '},
    {"ISO-8859-1", "xterm-256color", 0xCD, "q", term::CharSet::Alternate, U'─'},
    {"ISO-8859-1", "xterm-256color", 0xC9, "l", term::CharSet::Alternate, U'┌'},
    {"ISO-8859-1", "xterm-256color", 0xB5, "u", term::CharSet::Alternate, U'┤'},
    {"ISO-8859-1", "xterm-256color", 0xCE, "n", term::CharSet::Alternate, U'┼'},
    {"ISO-8859-1", "xterm-256color", 0xB3, "x", term::CharSet::Alternate, U'│'},
    {"ISO-8859-1", "xterm-256color", 0xB1, "a", term::CharSet::Alternate, U'▒'},
    {"ISO-8859-1", "xterm-256color", 0xDF, "a", term::CharSet::Alternate, U'▒'},
    {"ISO-8859-1", "xterm-256color", 0xDB, "a", term::CharSet::Alternate, U'▒'},  // as text
    {"ISO-8859-1", "xterm-256color", 0xFE, "`", term::CharSet::Alternate, U'◆'},
    {"ISO-8859-1", "xterm-256color", 0x01, "o", term::CharSet::Normal, U'o'},
    {"ISO-8859-1", "xterm-256color", 0x1B, "<", term::CharSet::Any, U'<'},
    {"ISO-8859-1", "xterm-256color", 0x0D, "d", term::CharSet::Normal, U'd'},
    {"ISO-8859-1", "xterm-256color", 0xE3, "p", term::CharSet::Normal, U'p'},
    {"ISO-8859-15", "xterm-256color", 0xAB, "%", term::CharSet::Any, U'%'},  // no ½ in Latin-9
    {"ISO-8859-15", "xterm-256color", 0x82, "\xE9", term::CharSet::Normal, U'é'},
    {"ANSI_X3.4-1968", "xterm-256color", 0x82, "e", term::CharSet::Normal, U'e'},
    {"ANSI_X3.4-1968", "xterm-256color", 0x9C, "L", term::CharSet::Any, U'L'},
    {"ANSI_X3.4-1968", "xterm-256color", 0xF8, "o", term::CharSet::Normal, U'o'},
    {"ANSI_X3.4-1968", "xterm-256color", 0xAF, ">", term::CharSet::Any, U'>'},
    {"ANSI_X3.4-1968", "xterm-256color", 0xCD, "q", term::CharSet::Alternate, U'─'},
    {"ANSI_X3.4-1968", "xterm-256color", 0xFF, " ", term::CharSet::Any, U' '},
    {"ANSI_X3.4-1968", "screen-256color", 0xBB, "k", term::CharSet::Alternate, U'┐'},
    // KOI8-R has every box and block glyph: nothing needs the other set.
    {"KOI8-R", "xterm-256color", 0xCD, "\xA0", term::CharSet::Any, U'═'},
    {"ANSI_X3.4-1968", nullptr, 0xCD, "-", term::CharSet::Any, U'-'},
    {"ANSI_X3.4-1968", nullptr, 0xC9, "+", term::CharSet::Any, U'+'},
    {"ANSI_X3.4-1968", nullptr, 0xBA, "|", term::CharSet::Any, U'|'},
    {"ANSI_X3.4-1968", nullptr, 0xB0, ":", term::CharSet::Any, U':'},
    {"ANSI_X3.4-1968", nullptr, 0xDB, "#", term::CharSet::Any, U'#'},
};

TEST(GlyphSet, EachGlyphIsTheLocalesCharacterTheLineDrawingSetOrASubstitute) {
    for (const FormCase& c : FORM_CASES) {
        SCOPED_TRACE(std::string(c.codeset) + " " + (c.term ? c.term : "no line drawing") + " byte " +
                     std::to_string(c.ch));
        // Without a terminal the four strings stay empty, and box glyphs have to fall back to
        // ASCII such as + - |.
        const term::LineDrawing acs = c.term ? line_drawing_of(c.term) : term::LineDrawing{};
        term::GlyphSet g(c.codeset, acs, false);
        const term::GlyphForm& f = g.text(c.ch);
        EXPECT_EQ(std::string(f.bytes, f.len), c.bytes);
        EXPECT_EQ(f.set, c.set);
        EXPECT_EQ(f.shows, c.shows);
        EXPECT_FALSE(f.reverse);
        // Checks the table's claim independently: the bytes are played to the emulator, and the
        // character found in its first cell must be the one that the form says it shows.
        EXPECT_EQ(shown_by_emulator(acs, f, c.codeset), c.shows) << "as a terminal shows it";
    }
}

TEST(GlyphSet, TheFullBlockIsAReversedBlankWhereTheLocaleLacksIt) {
    const term::LineDrawing acs = line_drawing_of("xterm-256color");
    term::GlyphSet latin1("ISO-8859-1", acs, true);
    // A blank in reverse video fills its cell just as the full block does. That takes a screen
    // cell with attributes, so cell may use it where text has to send a character, the ▒ of the
    // table above.
    EXPECT_TRUE(latin1.cell(0xDB).reverse);
    EXPECT_EQ(std::string(latin1.cell(0xDB).bytes, latin1.cell(0xDB).len), " ");
    EXPECT_FALSE(latin1.text(0xDB).reverse) << "plain text cannot reverse";
    EXPECT_FALSE(term::GlyphSet("ISO-8859-1", acs, false).cell(0xDB).reverse) << "no reverse video";
    EXPECT_FALSE(term::GlyphSet("KOI8-R", acs, true).cell(0xDB).reverse) << "KOI8-R has the block";
}

// Double and mixed lines become the single line with the same arms.
TEST(GlyphSet, DoubleLinesBecomeTheSingleLinesWithTheSameArms) {
    // The two strings are paired by position. At index 11, for example, ╒ stands in boxes and ┌ in
    // singles, and the plain single lines at the end map to themselves.
    constexpr std::u8string_view boxes = u8"╔╗╚╝═║╠╣╦╩╬╒╓╕╖╘╙╛╜╞╟╡╢╤╥╧╨╪╫┌┐└┘─│├┤┬┴┼";
    const std::u32string singles = U"┌┐└┘─│├┤┬┴┼┌┌┐┐└└┘┘├├┤┤┬┬┴┴┼┼┌┐└┘─│├┤┬┴┼";
    String255 bytes = cp437(boxes);
    // Both must have 40 characters. A box glyph lost in the conversion to CP437 would shift the
    // pairs after it and send the loop past the end of bytes.
    ASSERT_EQ(bytes.len, singles.size());
    for (const char* term : {"xterm-256color", "screen-256color", "linux", "vt220"}) {
        SCOPED_TRACE(term);
        const term::LineDrawing acs = line_drawing_of(term);
        term::GlyphSet g("ISO-8859-1", acs, true);
        for (size_t i = 0; i < singles.size(); ++i) {
            const term::GlyphForm& f = g.cell(bytes.ch[i]);
            EXPECT_EQ(f.set, term::CharSet::Alternate) << i;
            EXPECT_EQ(f.shows, singles[i]) << i;
            EXPECT_EQ(shown_by_emulator(acs, f, "ISO-8859-1"), singles[i]) << i;
        }
    }
}

// Whatever the encoding and terminal, a glyph is one character that shows
// in one cell: a printable byte of the codeset in the normal set, a
// character of acsc in the line-drawing set.
TEST(GlyphSet, EveryFormIsOneCharacterOfTheEncodingOrTheLineDrawingSet) {
    for (const char* codeset : {"ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-15", "KOI8-R"})
        for (const char* term : {"xterm-256color", "screen-256color", "linux", "vt220", "rxvt-unicode-256color"}) {
            SCOPED_TRACE(std::string(codeset) + " " + term);
            const term::LineDrawing acs = line_drawing_of(term);
            term::GlyphSet g(codeset, acs, true);
            // KOI8-R has the box and block glyphs among its own characters, so it never needs the
            // terminal's line-drawing set; the other three codesets lack them.
            EXPECT_EQ(g.uses_alternate(), std::string(codeset) != "KOI8-R");
            for (int b = 0; b < 256; ++b)
                for (const term::GlyphForm* f : {&g.cell(static_cast<uint8_t>(b)), &g.text(static_cast<uint8_t>(b))}) {
                    SCOPED_TRACE("byte " + std::to_string(b));
                    ASSERT_EQ(f->len, 1);
                    auto byte = static_cast<uint8_t>(f->bytes[0]);
                    if (f->set == term::CharSet::Alternate) {
                        bool listed = false;
                        // acsc is a list of pairs, the VT100 name of a glyph followed by the byte
                        // this terminal wants for it. The bytes to send are therefore at the odd
                        // positions, and the scan starts at 1 in steps of 2.
                        for (size_t i = 1; i < acs.acsc.size(); i += 2) listed |= acs.acsc[i] == f->bytes[0];
                        EXPECT_TRUE(listed) << "not in acsc: " << int(byte);
                        continue;
                    }
                    if (byte < 0x80) {
                        // Leaves out the control characters and DEL, which would act on the
                        // terminal or show nothing instead of filling a cell.
                        EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << int(byte);
                        EXPECT_EQ(f->shows, byte);
                    } else {
                        EXPECT_EQ(decode_byte(codeset, byte), f->shows) << int(byte);
                        // Substitutes are thus confined to ASCII: a high byte is sent when the
                        // codeset has the very glyph, never for one that merely resembles it.
                        EXPECT_EQ(f->shows, CP437_UNICODE[b]) << "a character of the locale is the glyph";
                    }
                    if (f->set == term::CharSet::Any && g.uses_alternate()) {  // shows alike in both sets
                        bool replaced = false;
                        for (size_t i = 1; i < acs.acsc.size(); i += 2) replaced |= acs.acsc[i] == f->bytes[0];
                        // The VT100 line-drawing set redefines the codes from 0x5F to 0x7E. "A"
                        // (0x41) lies below them and may be marked Any, while "q" (0x71) would
                        // turn into ─ and must be Normal. A blank passes even if acsc lists it.
                        EXPECT_TRUE(byte == ' ' || (byte < 0x5F && !replaced)) << int(byte);
                    }
                }
        }
}

// An xterm-family terminal without a terminfo entry runs on built-in
// capabilities: its line drawing is xterm's.
TEST(GlyphSet, BuiltInXtermCapabilitiesDrawLinesAsXtermDoes) {
    term::TermCaps builtin = term::builtin_xterm_caps();
    const term::LineDrawing xterm = line_drawing_of("xterm-256color");
    // Filled by position in the same order as in line_drawing_of, so that the two glyph sets
    // differ only in where their capabilities come from.
    term::GlyphSet a("ISO-8859-1", {builtin.acsc, builtin.smacs, builtin.rmacs, builtin.enacs}, true);
    term::GlyphSet b("ISO-8859-1", xterm, true);
    EXPECT_TRUE(a.uses_alternate());
    for (int ch = 0; ch < 256; ++ch) {
        const term::GlyphForm &x = a.cell(static_cast<uint8_t>(ch)), &y = b.cell(static_cast<uint8_t>(ch));
        // Compares the bytes and the set for all 256 glyphs instead of the acsc strings, whose
        // pairs may be listed differently and still draw the same.
        EXPECT_EQ(std::string(x.bytes, x.len), std::string(y.bytes, y.len)) << ch;
        EXPECT_EQ(x.set, y.set) << ch;
    }
    EXPECT_EQ(builtin.smacs, xterm.smacs);
    EXPECT_EQ(builtin.rmacs, xterm.rmacs);
}

// ---------------------------------------------------------------- text ---

TEST(GlyphSet, TextSwitchesTheLineDrawingSetOnlyWhereAGlyphNeedsIt) {
    const term::LineDrawing xterm = line_drawing_of("xterm-256color");
    const std::string update = cp437(u8"»»══» Updating «══««").str();
    // In Latin-1 the quotes » and « are bytes of the normal set, so the line-drawing set goes on
    // for the two ═, as "qq", and off again before the next quote. The same happens in the second
    // half.
    EXPECT_EQ(term::GlyphSet("ISO-8859-1", xterm, true).encode(update),
              "\xBB\xBB\x1B(0qq\x1B(B\xBB Updating \xAB\x1B(0qq\x1B(B\xAB\xAB");
    // > < and capitals show alike in both: the set goes off before "pdating".
    EXPECT_EQ(term::GlyphSet("ANSI_X3.4-1968", xterm, true).encode(update), ">>\x1B(0qq> U\x1B(Bpdating <\x1B(0qq<<\x1B(B");
    // Spaces and capitals look alike in both sets: no switch for them.
    EXPECT_EQ(term::GlyphSet("ISO-8859-1", xterm, true).encode(cp437(u8"║ AB ║").str()), "\x1B(0x AB x\x1B(B");
    // A terminal that shifts to a set it must first be given (enacs).
    const term::LineDrawing screen = line_drawing_of("screen-256color");
    // enacs is expected once, at the very start, although the set is entered twice. The é exists
    // only in the normal set, so the text shifts back (0F) before it and out again (0E) after it.
    EXPECT_EQ(term::GlyphSet("ISO-8859-1", screen, true).encode(cp437(u8"═é═").str()),
              screen.enacs + "\x0Eq\x0F\xE9\x0Eq\x0F");
    // The xterm strings are passed here too, yet a UTF-8 locale must produce no switching sequence
    // at all.
    EXPECT_EQ(term::GlyphSet("UTF-8", xterm, true).encode(update), "»»══» Updating «══««");
}

// --------------------------------------------------------------- input ---

TEST(GlyphSet, TypedCharactersOfTheLocaleReachTheKeyDecoderAsUtf8) {
    const term::LineDrawing xterm = line_drawing_of("xterm-256color");
    // A row follows typed bytes through both stages, first to UTF-8 and then to key codes. In the
    // first one E9 becomes C3 A9 and then 0x82, the CP437 code of é, while the arrow key's ESC [ A
    // passes through unchanged and yields the code 0.
    struct Case {
        const char* codeset;
        std::string typed;
        std::string decoded;
        std::vector<uint8_t> keys;  // the ASCII codes the decoder gives
    } cases[] = {
        {"ISO-8859-1", "a\xE9\x1B[A\xFC", "a\xC3\xA9\x1B[A\xC3\xBC", {'a', 0x82, 0, 0x81}},
        {"ISO-8859-1", "\xA3\xBD", "\xC2\xA3\xC2\xBD", {0x9C, 0xAB}},
        {"ISO-8859-15", "\xA4\xE9", "\xE2\x82\xAC\xC3\xA9", {0x82}},  // € is no CP437 glyph
        // Bytes that are no character of the locale pass unchanged.
        {"ANSI_X3.4-1968", "e\xC3\xA9", "e\xC3\xA9", {'e', 0x82}},
        {"UTF-8", "\xC3\xA9", "\xC3\xA9", {0x82}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codeset);
        term::GlyphSet g(c.codeset, xterm, true);
        std::string out;
        // With the ASCII codeset the bytes C3 A9 belong to no character and stay as they are. They
        // happen to be the UTF-8 form of é, so the decoder still finds 0x82.
        g.decode_input(c.typed, out);
        EXPECT_EQ(out, c.decoded);
        // A new decoder for each case, so that an unfinished sequence cannot run over into the
        // next one.
        term::KeyDecoder decoder;
        std::vector<uint8_t> keys;
        // A character without a CP437 code adds no key, not even a 0: the € and é of the Latin-9
        // row leave a single entry.
        for (const pc::PcKey& k : decoder.feed(out)) keys.push_back(k.ascii);
        EXPECT_EQ(keys, c.keys);
    }
}

}  // namespace
