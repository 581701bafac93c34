#include "term_glyphs.h"

#include <dirent.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "host/host_process.h"
#include "pc/cp437.h"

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

// Converts single characters between UTF-32 and a codeset.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // The output for `in`, or -1 when it does not convert whole.
    int convert(const char* in, size_t in_len, char* out, size_t out_size) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* ip = const_cast<char*>(in);
        char* op = out;
        size_t il = in_len, ol = out_size;
        if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return -1;
        // A stateful encoding's shift back to its initial state.
        if (iconv(cd_, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return -1;
        return static_cast<int>(op - out);
    }

private:
    iconv_t cd_;
};

void utf32le(char32_t c, char out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((c >> (8 * i)) & 0xFF);
}

// The locale's single printable byte for `c`, or -1.
int native_byte(Converter& to_locale, char32_t c) {
    if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
    if (!to_locale.ok()) return -1;
    char in[4], out[8];
    utf32le(c, in);
    if (to_locale.convert(in, 4, out, sizeof out) != 1) return -1;
    auto b = static_cast<uint8_t>(out[0]);
    if (b < 0x20 || b == 0x7F) return -1;
    return b;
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
    if (is_utf8_codeset(codeset)) return;
    utf8_ = false;
    acs_ = acs;
    const std::string name(codeset);
    const AcsMap map(acs);
    Converter to_locale(name.c_str(), "UTF-32LE");
    for (int b = 0; b < 256; ++b) {
        const auto ch = static_cast<uint8_t>(b);
        GlyphForm form;
        int native = native_byte(to_locale, CP437_UNICODE[b]);
        if (native >= 0) {
            form = ascii_form(static_cast<char>(native));
            form.shows = CP437_UNICODE[b];
        } else if (!line_drawing_form(ch, map, form)) {
            form = ascii_form(CP437_ASCII[b]);
        }
        text_[b] = form;
        cell_[b] = form;
        if (ch == 0xDB && native < 0 && reverse_video) {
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

    Converter from_locale("UTF-32LE", name.c_str());
    if (!from_locale.ok()) return;
    for (int i = 0; i < 128; ++i) {
        char in = static_cast<char>(0x80 + i), out[8];
        if (from_locale.convert(&in, 1, out, sizeof out) != 4) continue;
        char32_t c = 0;
        for (int k = 3; k >= 0; --k) c = (c << 8) | static_cast<uint8_t>(out[k]);
        if (c < 0xA0 || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) continue;  // C1 controls
        std::string s;
        append_utf8(s, c);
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

pc::NameCharset GlyphSet::name_charset() const {
    if (utf8_) return pc::NameCharset::utf8();
    std::bitset<128> printable;
    for (size_t i = 0; i < 128; ++i) printable[i] = input_len_[i] != 0;
    return pc::NameCharset::single_byte(printable);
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

// --------------------------------------------------------------- locale ---

bool is_utf8_codeset(std::string_view codeset) {
    std::string n;
    for (char c : codeset)
        if (c != '-' && c != '_') n += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return n == "UTF8";
}

namespace {

// The locale name that decides LC_CTYPE, as the C library picks it.
std::string ctype_locale_name() {
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return "C";
}

// The codeset a locale name gives: "de_DE.ISO-8859-1@euro" gives
// "ISO-8859-1"; none for "C", "POSIX" or a name without one.
std::string codeset_of_name(const std::string& name) {
    size_t dot = name.find('.');
    if (dot == std::string::npos) return "ANSI_X3.4-1968";
    std::string codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
    return codeset.empty() ? "ANSI_X3.4-1968" : codeset;
}

// Whether LC_CTYPE of a locale in directory `dir` is something the C
// library would wait on or read as data without being a file: it opens
// DIR/LOCALE/LC_CTYPE, or DIR/LOCALE/LC_CTYPE/SYS_LC_CTYPE when that is a
// directory, with an open that waits.
bool holds_special_ctype(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());  // never waits: no directory, no entries
    if (!d) return false;
    bool special = false;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        std::string file = dir + "/" + e->d_name + "/LC_CTYPE";
        struct stat st;
        if (::stat(file.c_str(), &st) != 0) continue;  // nothing the library could open
        if (S_ISDIR(st.st_mode)) {
            file += "/SYS_LC_CTYPE";
            if (::stat(file.c_str(), &st) != 0) continue;
        }
        if (!S_ISREG(st.st_mode)) {
            special = true;
            break;
        }
    }
    ::closedir(d);
    return special;
}

// Whether the C library may look the locale `name` up: always in the
// system's own locale files; in the directories of $LOCPATH (which a set-id
// program does not use) only when each locale's LC_CTYPE there is a
// regular file, and only for a name of one path component.
bool locale_lookup_is_safe(const std::string& name) {
    const char* path = host::trusted_environment("LOCPATH");
    if (!path || !*path) return true;
    if (name.find('/') != std::string::npos) return false;
    std::string_view rest(path);
    for (;;) {
        const size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        if (!dir.empty() && holds_special_ctype(std::string(dir))) return false;
        if (colon == std::string_view::npos) return true;
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace

std::string locale_codeset() {
    // A UTF-8 locale's codeset is UTF-8 whether or not it is installed: no
    // need to load its files.
    const std::string named = codeset_of_name(ctype_locale_name());
    if (is_utf8_codeset(named)) return named;
    // A locale whose files the C library would wait on counts as one that
    // is not installed.
    if (!locale_lookup_is_safe(ctype_locale_name())) return named;
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = current ? current : "C";
    std::string codeset;
    if (std::setlocale(LC_CTYPE, "")) {
        codeset = nl_langinfo(CODESET);
        std::setlocale(LC_CTYPE, saved.c_str());
    } else {
        codeset = codeset_of_name(ctype_locale_name());
    }
    return codeset;
}

}  // namespace term
