#include "term_glyphs.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

#include "host/host_locale.h"
#include "pc/cp437.h"
#include "pc/locale_text.h"

namespace term {

namespace {

// The arms of the box-drawing glyphs 0xB3-0xDA, single or double alike.
constexpr uint8_t UP = 1, DOWN = 2, LEFT = 4, RIGHT = 8;
constexpr uint8_t BOX_ARMS[0xDA - 0xB3 + 1] = {
    UP | DOWN,                 // B3 │
    UP | DOWN | LEFT,          // B4 ┤
    UP | DOWN | LEFT,          // B5 ╡
    UP | DOWN | LEFT,          // B6 ╢
    DOWN | LEFT,               // B7 ╖
    DOWN | LEFT,               // B8 ╕
    UP | DOWN | LEFT,          // B9 ╣
    UP | DOWN,                 // BA ║
    DOWN | LEFT,               // BB ╗
    UP | LEFT,                 // BC ╝
    UP | LEFT,                 // BD ╜
    UP | LEFT,                 // BE ╛
    DOWN | LEFT,               // BF ┐
    UP | RIGHT,                // C0 └
    UP | LEFT | RIGHT,         // C1 ┴
    DOWN | LEFT | RIGHT,       // C2 ┬
    UP | DOWN | RIGHT,         // C3 ├
    LEFT | RIGHT,              // C4 ─
    UP | DOWN | LEFT | RIGHT,  // C5 ┼
    UP | DOWN | RIGHT,         // C6 ╞
    UP | DOWN | RIGHT,         // C7 ╟
    UP | RIGHT,                // C8 ╚
    DOWN | RIGHT,              // C9 ╔
    UP | LEFT | RIGHT,         // CA ╩
    DOWN | LEFT | RIGHT,       // CB ╦
    UP | DOWN | RIGHT,         // CC ╠
    LEFT | RIGHT,              // CD ═
    UP | DOWN | LEFT | RIGHT,  // CE ╬
    UP | LEFT | RIGHT,         // CF ╧
    UP | LEFT | RIGHT,         // D0 ╨
    DOWN | LEFT | RIGHT,       // D1 ╤
    DOWN | LEFT | RIGHT,       // D2 ╥
    UP | RIGHT,                // D3 ╙
    UP | RIGHT,                // D4 ╘
    DOWN | RIGHT,              // D5 ╒
    DOWN | RIGHT,              // D6 ╓
    UP | DOWN | LEFT | RIGHT,  // D7 ╫
    UP | DOWN | LEFT | RIGHT,  // D8 ╪
    UP | LEFT,                 // D9 ┘
    DOWN | RIGHT,              // DA ┌
};

// The VT100 line-drawing character for a set of arms, and what it shows.
struct AcsLine {
    uint8_t arms;
    char vt100;
    char32_t shows;
};
constexpr AcsLine ACS_LINES[] = {
    {UP | DOWN, 'x', U'│'},           {LEFT | RIGHT, 'q', U'─'},
    {DOWN | RIGHT, 'l', U'┌'},        {DOWN | LEFT, 'k', U'┐'},
    {UP | RIGHT, 'm', U'└'},          {UP | LEFT, 'j', U'┘'},
    {UP | DOWN | RIGHT, 't', U'├'},   {UP | DOWN | LEFT, 'u', U'┤'},
    {UP | LEFT | RIGHT, 'v', U'┴'},   {DOWN | LEFT | RIGHT, 'w', U'┬'},
    {UP | DOWN | LEFT | RIGHT, 'n', U'┼'},
};
constexpr char ACS_CHECKERBOARD = 'a', ACS_DIAMOND = '`', ACS_BLOCK = '0';

// The line-drawing set: which VT100 characters the terminal has, as which
// byte in its alternate set.
class AcsMap {
public:
    explicit AcsMap(const LineDrawing& acs) {
        if (acs.smacs.empty() || acs.rmacs.empty()) return;
        for (size_t i = 0; i + 1 < acs.acsc.size(); i += 2) {
            auto from = static_cast<uint8_t>(acs.acsc[i]), to = static_cast<uint8_t>(acs.acsc[i + 1]);
            if (from >= 0x80 || to == 0 || map_[from]) continue;
            map_[from] = static_cast<char>(to);
            if (to < 0x80) target_[to] = true;
        }
    }
    char operator[](char vt100) const { return map_[static_cast<uint8_t>(vt100)]; }
    // A character that the set shows as something else.
    bool replaces(uint8_t c) const { return c < 0x80 && target_[c]; }

private:
    char map_[128] = {};
    bool target_[128] = {};
};

GlyphForm ascii_form(char c) {
    GlyphForm f;
    f.bytes[0] = c;
    f.shows = static_cast<unsigned char>(c);
    f.set = CharSet::Normal;
    return f;
}

GlyphForm alternate_form(char byte, char32_t shows) {
    GlyphForm f;
    f.bytes[0] = byte;
    f.shows = shows;
    f.set = CharSet::Alternate;
    return f;
}

// The glyph through the line-drawing set, when it is a box or block glyph
// that the set can show; false otherwise.
bool line_drawing_form(uint8_t ch, const AcsMap& acs, GlyphForm& form) {
    auto pick = [&](char vt100, char32_t shows) {
        char byte = acs[vt100];
        if (!byte) return false;
        form = alternate_form(byte, shows);
        return true;
    };
    if (ch >= 0xB3 && ch <= 0xDA) {
        for (const AcsLine& line : ACS_LINES)
            if (line.arms == BOX_ARMS[ch - 0xB3]) return pick(line.vt100, line.shows);
        return false;
    }
    switch (ch) {
    case 0xB0:  // ░ ▒ ▓
    case 0xB1:
    case 0xB2:
    case 0xDC:  // ▄ ▌ ▐ ▀
    case 0xDD:
    case 0xDE:
    case 0xDF:
        return pick(ACS_CHECKERBOARD, U'▒');
    case 0xDB:  // █
        return pick(ACS_BLOCK, U'█') || pick(ACS_CHECKERBOARD, U'▒');
    case 0xFE:  // ■
        return pick(ACS_DIAMOND, U'◆');
    default:
        return false;
    }
}

}  // namespace

// ------------------------------------------------------------- GlyphSet ---

namespace {

// The UTF-8 form of a code point of the Basic Multilingual Plane (all of
// code page 437's) into `out`; its length.
constexpr uint8_t utf8_into(char* out, char32_t c) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
}

// Every byte's glyph in UTF-8, worked out when the program is compiled.
struct Utf8Forms {
    GlyphForm form[256];
    constexpr Utf8Forms() : form{} {
        for (int b = 0; b < 256; ++b) {
            form[b].len = utf8_into(form[b].bytes, CP437_UNICODE[b]);
            form[b].shows = CP437_UNICODE[b];
        }
    }
};
constexpr Utf8Forms UTF8_FORMS;

}  // namespace

GlyphSet::GlyphSet() {
    std::copy(std::begin(UTF8_FORMS.form), std::end(UTF8_FORMS.form), cell_);
    std::copy(std::begin(UTF8_FORMS.form), std::end(UTF8_FORMS.form), text_);
}

GlyphSet::GlyphSet(std::string_view codeset, const LineDrawing& acs, bool reverse_video) : GlyphSet() {
    host::TextEncoding encoding(codeset);
    if (encoding.utf8()) return;
    utf8_ = false;
    acs_ = acs;
    const AcsMap map(acs);
    for (int b = 0; b < 256; ++b) {
        const auto ch = static_cast<uint8_t>(b);
        GlyphForm form;
        const std::optional<uint8_t> native = pc::printable_byte(encoding, CP437_UNICODE[b]);
        if (native) {
            form = ascii_form(static_cast<char>(*native));
            form.shows = CP437_UNICODE[b];
        } else if (!line_drawing_form(ch, map, form)) {
            form = ascii_form(CP437_ASCII[b]);
        }
        text_[b] = form;
        cell_[b] = form;
        if (ch == 0xDB && !native && reverse_video) {
            cell_[b] = GlyphForm{};
            cell_[b].reverse = true;
        }
        if (form.set == CharSet::Alternate) uses_alternate_ = true;
    }
    // Characters that show the same in both sets need no switch.
    for (GlyphForm* table : {cell_, text_})
        for (int b = 0; b < 256; ++b) {
            GlyphForm& f = table[b];
            if (f.set != CharSet::Normal || f.len != 1) continue;
            auto c = static_cast<uint8_t>(f.bytes[0]);
            if (!uses_alternate_ || c == ' ' || (c > ' ' && c < 0x5F && !map.replaces(c))) f.set = CharSet::Any;
        }

    for (int i = 0; i < 128; ++i) {
        const std::optional<char32_t> c = pc::printable_character(encoding, static_cast<uint8_t>(0x80 + i));
        if (!c) continue;
        std::string s;
        append_utf8(s, *c);
        std::memcpy(input_[i], s.data(), s.size());
        input_len_[i] = static_cast<uint8_t>(s.size());
    }
}

std::string GlyphSet::encode(std::string_view cp437) const {
    std::string out;
    CharSetPen pen(acs_);
    for (char c : cp437) {
        const GlyphForm& f = text_[static_cast<uint8_t>(c)];
        pen.use(f.set, out);
        out.append(f.bytes, f.len);
    }
    pen.off(out);
    return out;
}

void GlyphSet::decode_input(std::string_view bytes, std::string& out) const {
    for (char c : bytes) {
        auto b = static_cast<uint8_t>(c);
        if (utf8_ || b < 0x80 || input_len_[b - 0x80] == 0) out += c;
        else out.append(input_[b - 0x80], input_len_[b - 0x80]);
    }
}

void CharSetPen::use(CharSet set, std::string& out) {
    if (set == CharSet::Any || (set == CharSet::Alternate) == on_) return;
    if (set == CharSet::Alternate) {
        if (!enabled_) out += acs_.enacs;
        enabled_ = true;
        out += acs_.smacs;
    } else {
        out += acs_.rmacs;
    }
    on_ = set == CharSet::Alternate;
}

}  // namespace term
