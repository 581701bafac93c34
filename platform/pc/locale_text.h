// The PC's text in the locale's encoding: code page 437 as plain text (a
// message line, an exported file in the system's text) shows it, and which
// characters of that encoding a name shows as they are. The encoding itself
// is the host's (host/host_locale.h); what the PC's glyphs become in it is
// decided here, for every display and every host alike.
//
// In UTF-8 every glyph is its UTF-8 form (0x00 a blank, the controls
// 0x01-0x1F and 0x7F their picture glyphs). In any other encoding a glyph is
// the encoding's own character where it has it as one printable byte (é, £,
// ½, ° in Latin-1; ASCII everywhere), anything else the close ASCII
// character of CP437_ASCII. A terminal display adds its line-drawing set
// between the two (terminal/term_glyphs.h).
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/host_locale.h"
#include "pc/name_quote.h"

namespace pc {

// The one printable byte that is `c` in `encoding`: 0x20-0x7E as itself,
// any other character when the encoding has it as a single byte that is no
// control (0x00-0x1F, 0x7F); none otherwise.
std::optional<uint8_t> printable_byte(host::TextEncoding& encoding, char32_t c);

// The printable character that byte `byte` (0x80-0xFF) alone is in
// `encoding`: none for a byte that is no whole character by itself, a C1
// control (U+0080-U+009F) or no character at all.
std::optional<char32_t> printable_character(host::TextEncoding& encoding, uint8_t byte);

// Code page 437 as plain text in one encoding.
class PlainText {
public:
    explicit PlainText(host::TextEncoding& encoding);

    bool utf8() const { return utf8_; }
    // Each byte's glyph as the text form above gives it.
    std::string encode(std::string_view cp437) const;
    // The printable characters of the encoding, for names in messages:
    // UTF-8, or the bytes from 0x80 that are printable characters (a
    // multi-byte encoding other than UTF-8 has no such single byte, so
    // every byte from 0x80 of a name is escaped there).
    NameCharset name_charset() const;

private:
    bool utf8_;
    char byte_[256] = {};  // outside UTF-8: each glyph's one byte
    std::bitset<128> high_printable_;
};

// Code page 437 text in the locale's encoding.
std::string locale_text(std::string_view cp437);
// True when the locale's encoding is UTF-8 (always on Windows).
bool locale_utf8();
// The printable characters of the locale's encoding, the one messages are
// written in.
const NameCharset& locale_name_charset();

}  // namespace pc
