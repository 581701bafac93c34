// Code page 437: the PC's character set.
//
// CP437_UNICODE[b] is the glyph that byte b shows on the PC screen, as a
// Unicode code point; the control bytes 0x01-0x1F and 0x7F have their
// picture glyphs, and 0x00 shows as a blank. cp437() turns UTF-8 source text
// into the PC's bytes at compile time, so program texts can be written as
// they read ("»»══» ") and still be the exact bytes the PC stores.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shortstr.h"

inline constexpr char32_t CP437_UNICODE[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// CP437_ASCII[b] is a printable ASCII character close to the glyph of byte
// b, for a terminal whose encoding lacks that glyph: accented letters lose
// their accents, Greek letters are their Latin look-alikes, arrows and
// triangles point with < > ^ v, lines are - | and +, blocks # and shades :,
// the card suits v + % ^, the faces o O, notes d, fractions %, 0x00 and the
// no-break space a blank. Bytes 0x20-0x7E are themselves.
inline constexpr char CP437_ASCII[257] =
    " oOv+%^o#o#mfdd*"  // 00
    "><|!PS-|^v><L-^v"  // 10
    " !\"#$%&'()*+,-./"  // 20
    "0123456789:;<=>?"  // 30
    "@ABCDEFGHIJKLMNO"  // 40
    "PQRSTUVWXYZ[\\]^_"  // 50
    "`abcdefghijklmno"  // 60
    "pqrstuvwxyz{|}~^"  // 70
    "CueaaaaceeeiiiAA"  // 80
    "EaAooouuyOUcLYPf"  // 90
    "aiounNao?--%%!<>"  // A0
    "::#|++++++|+++++"  // B0
    "++++-++++++++-++"  // C0
    "+++++++++++#####"  // D0
    "aBGpEsutFOOd8fen"  // E0
    "=+><||/~o..vn2# ";  // F0

namespace cp437_detail {
// Why a text has no code page 437 form.
enum class Fault { None, TruncatedUtf8, NotInCodePage };

// Not constexpr, and never defined: cp437() reaching one of these while it
// is evaluated at compile time is the compile error, named for the fault.
void truncated_utf8();
void character_not_in_code_page_437();

// Decodes one UTF-8 sequence starting at s[i]; advances i. False when the
// sequence is cut short by the end of s.
constexpr bool next_code_point(std::u8string_view s, size_t& i, char32_t& c) {
    c = s[i++];
    if (c < 0x80) return true;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    c &= (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size()) return false;
        c = (c << 6) | (s[i++] & 0x3F);
    }
    return true;
}
// The byte showing `c` (0x01-0xFF), or none: 0x00 shows a blank, not a glyph.
constexpr bool byte_for(char32_t c, uint8_t& byte) {
    if (c >= 0x20 && c < 0x7F) {
        byte = static_cast<uint8_t>(c);
        return true;
    }
    for (int b = 1; b < 256; ++b)
        if (CP437_UNICODE[b] == c) {
            byte = static_cast<uint8_t>(b);
            return true;
        }
    return false;
}
struct Decoded {
    String255 text;
    Fault fault = Fault::None;
};
// UTF-8 text to code page 437 bytes (at most 255), with the first fault met.
constexpr Decoded decode(std::u8string_view text) {
    Decoded d;
    size_t i = 0;
    while (i < text.size() && d.text.len < 255) {
        char32_t c = 0;
        if (!next_code_point(text, i, c)) return {d.text, Fault::TruncatedUtf8};
        if (!byte_for(c, d.text.ch[d.text.len])) return {d.text, Fault::NotInCodePage};
        d.text.len = static_cast<uint8_t>(d.text.len + 1);
    }
    return d;
}
}  // namespace cp437_detail

namespace pc {
// The code page 437 byte (0x80-0xFF) showing `c`; none when there is none.
constexpr std::optional<uint8_t> cp437_byte_for(char32_t c) {
    for (int b = 0x80; b < 0x100; ++b)
        if (CP437_UNICODE[b] == c) return static_cast<uint8_t>(b);
    return std::nullopt;
}
}  // namespace pc

// UTF-8 text to code page 437 bytes (at most 255), always at compile time:
// a character outside the code page, or UTF-8 cut short, does not compile.
consteval String255 cp437(std::u8string_view text) {
    const cp437_detail::Decoded d = cp437_detail::decode(text);
    if (d.fault == cp437_detail::Fault::TruncatedUtf8) cp437_detail::truncated_utf8();
    if (d.fault == cp437_detail::Fault::NotInCodePage) cp437_detail::character_not_in_code_page_437();
    return d.text;
}

// The same at run time, for a text that must not be folded into the
// program as its code page 437 bytes: none when the text has no such form.
constexpr std::optional<String255> cp437_at_run_time(std::u8string_view text) {
    const cp437_detail::Decoded d = cp437_detail::decode(text);
    if (d.fault != cp437_detail::Fault::None) return std::nullopt;
    return d.text;
}

// Appends the UTF-8 form of code point `c` (a glyph of the table above).
inline void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
