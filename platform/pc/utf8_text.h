// UTF-8 text turned into code page 437: the system's text as the PC takes
// it. A check that bytes are well-formed UTF-8, fed one at a time so that a
// reader can run it over a whole text while keeping only part of it, and a
// decoder of UTF-8 into code page 437 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pc {

// Well-formed UTF-8 as RFC 3629 defines it: no stray continuation byte, no
// overlong form, no surrogate (U+D800-U+DFFF), nothing past U+10FFFF, no
// sequence cut short. Plain ASCII is well-formed.
class Utf8Check {
public:
    void feed(uint8_t byte);
    // True while every byte fed so far belongs to a whole, well-formed
    // character (a sequence still open counts as cut short).
    bool valid() const { return ok_ && need_ == 0; }

private:
    bool ok_ = true;
    uint8_t need_ = 0;                  // continuation bytes still to come
    uint8_t low_ = 0x80, high_ = 0xBF;  // the range the next one must lie in
};

// The character at utf8[i] when it is well-formed UTF-8 (as Utf8Check
// defines it); advances i past it, or past its first byte alone when it is
// not, so that a reader passes over a bad byte and goes on.
std::optional<char32_t> next_utf8_character(std::string_view utf8, size_t& i);

// The code page 437 byte for character `c`: ASCII (its control characters
// included) as itself, any other character as the byte whose glyph it is
// (☺ is 0x01, ⌂ 0x7F, é 0x82, the no-break space 0xFF); none when no byte
// shows it.
std::optional<uint8_t> cp437_from_unicode(char32_t c);

// Decodes UTF-8 text into code page 437: at most `capacity` characters go to
// `out`, the rest of the text is ignored. A character without a code page
// 437 form, and a byte that is not part of a well-formed character, become
// '?'; `lossy` tells whether that happened to a character stored. Returns
// the number of bytes stored.
int utf8_to_cp437(std::string_view utf8, uint8_t* out, int capacity, bool& lossy);

}  // namespace pc
