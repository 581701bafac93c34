// Names in messages: a name the user gave (a file, a menu, a path) as a
// message line shows it.
//
// A name made only of printable characters of the message's encoding is
// shown exactly as it is, spaces and quotes included, with no quotes added.
// Any other name is shown in the shell's quoted form, so that the message
// stays one line and no control character of the name reaches the terminal;
// pasted into a POSIX shell with $'...' (bash, zsh, ksh) it is the name
// again, byte for byte. The quoted form is the name cut into runs, each
// written as one piece, the pieces joined without anything between them:
//   - a run of printable characters other than the single quote: in single
//     quotes, 'abc';
//   - a single quote: \' (so "it's" in a name that needs quoting shows as
//     'it'\''s');
//   - a run of bytes to escape (control characters, and bytes that are no
//     valid character of the encoding): $'...' holding one escape per byte,
//     \a \b \t \n \v \f \r \e for 0x07-0x0D and 0x1B, \ooo (three octal
//     digits) for every other byte.
// For example "a\nb" shows as 'a'$'\n''b', "\e[2J" as $'\e''[2J', and a
// name ending in a line feed as 'name'$'\n'.
//
// What is printable depends on the encoding the message is written in:
//   - code page 437, the programs' own names: every byte but the controls
//     0x00-0x1F and 0x7F (0x80-0xFF are all letters and signs there);
//   - UTF-8: every valid UTF-8 sequence (no overlong form, no surrogate,
//     nothing past U+10FFFF) of a character that is not a control: C0
//     (U+0000-U+001F), DEL (U+007F) and C1 (U+0080-U+009F) are escaped, C1
//     as the bytes of its UTF-8 form;
//   - a single-byte encoding (Latin-1, the C locale's ASCII): 0x20-0x7E,
//     and the bytes from 0x80 that the encoding has as printable
//     characters (in Latin-1 0xA0-0xFF; the raw C1 bytes 0x80-0x9F never).
#pragma once

#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

// Which characters of a text encoding a name shows as they are.
class NameCharset {
public:
    static NameCharset cp437();
    static NameCharset utf8();
    // A single-byte encoding in which byte 0x80 + i is a printable
    // character where high_printable[i] is set.
    static NameCharset single_byte(const std::bitset<128>& high_printable);

    // The length of the printable character that `s` (not empty) starts
    // with, or 0 when its first byte is to be escaped.
    size_t printable_at(std::string_view s) const;

private:
    enum class Kind : unsigned char { Cp437, Utf8, SingleByte };
    NameCharset(Kind kind, const std::bitset<128>& high) : kind_(kind), high_(high) {}
    Kind kind_;
    std::bitset<128> high_;
};

// Whether `name` holds anything but printable characters of `charset`.
bool name_needs_quoting(std::string_view name, const NameCharset& charset);

// `name` as a message in `charset` shows it: as it is, or its quoted form.
std::string quote_name(std::string_view name, const NameCharset& charset);

// A name of the program's own (code page 437), for a message in code page
// 437 that the display converts to the locale's encoding: the quoted form
// is ASCII, which every encoding shows as itself.
std::string quote_dos_name(std::string_view cp437);

// A name as the user gave it (a command-line argument, a host path), in
// the locale's encoding, for a message written in that encoding.
std::string quote_locale_name(std::string_view name);
// The same for a message that sets its names off in single quotes
// ("unknown option '--x'"): 'NAME', or the quoted form alone, which
// carries its own quotes.
std::string quote_locale_name_in_quotes(std::string_view name);

}  // namespace pc
