// Names in messages, quoted where they hold anything but printable text.
#include "name_quote.h"

#include <cstdint>
#include <optional>

#include "locale_text.h"
#include "utf8_text.h"

namespace pc {

namespace {

bool is_c0_or_del(uint8_t b) { return b < 0x20 || b == 0x7F; }

// The length of the valid UTF-8 sequence of a character other than a
// control that `s` starts with; 0 for a control (C0, DEL, C1) or an
// invalid sequence.
size_t utf8_printable_at(std::string_view s) {
    size_t len = 0;
    std::optional<char32_t> c = next_utf8_character(s, len);
    // The upper range takes DEL and the C1 controls together, since they are adjacent code points.
    if (!c || *c < 0x20 || (*c >= 0x7F && *c <= 0x9F)) return 0;
    return len;
}

// The escape of one byte inside $'...'.
void append_escape(std::string& out, uint8_t b) {
    static constexpr char NAMED[] = "abtnvfr";  // 0x07-0x0D
    out += '\\';
    if (b >= 0x07 && b <= 0x0D) {
        // A line feed, 0x0A, picks index 3, the 'n'.
        out += NAMED[b - 0x07];
    } else if (b == 0x1B) {
        out += 'e';
    } else {
        // Three digits are written even for small values, so every octal escape has the same
        // length: 0x9B gives \233 and 0x00 gives \000.
        out += static_cast<char>('0' + (b >> 6));
        out += static_cast<char>('0' + ((b >> 3) & 7));
        out += static_cast<char>('0' + (b & 7));
    }
}

}  // namespace

NameCharset NameCharset::cp437() { return NameCharset(Kind::Cp437, {}); }
NameCharset NameCharset::utf8() { return NameCharset(Kind::Utf8, {}); }
NameCharset NameCharset::single_byte(const std::bitset<128>& high_printable) {
    return NameCharset(Kind::SingleByte, high_printable);
}

size_t NameCharset::printable_at(std::string_view s) const {
    auto b = static_cast<uint8_t>(s[0]);
    switch (kind_) {
    case Kind::Cp437:
        return is_c0_or_del(b) ? 0 : 1;
    case Kind::Utf8:
        return utf8_printable_at(s);
    case Kind::SingleByte:
        if (b < 0x80) return is_c0_or_del(b) ? 0 : 1;
        // The set starts at byte 0x80, so 0xE9 tests bit 0x69.
        return high_[b - 0x80] ? 1 : 0;
    }
    return 0;
}

bool name_needs_quoting(std::string_view name, const NameCharset& charset) {
    for (size_t i = 0; i < name.size();) {
        size_t n = charset.printable_at(name.substr(i));
        if (n == 0) return true;
        // Stepping by the whole character keeps the later bytes of a UTF-8 sequence from being
        // judged on their own, where they would count as invalid.
        i += n;
    }
    return false;
}

std::string quote_name(std::string_view name, const NameCharset& charset) {
    if (!name_needs_quoting(name, charset)) return std::string(name);
    // The piece whose closing quote is still owed to the output; None means that nothing is open.
    enum class Piece { None, Quoted, Escaped } open = Piece::None;
    std::string out;
    // Closes the open piece and starts the next. Asking for the kind already open writes nothing,
    // which is how neighbouring characters of one kind share a single pair of quotes.
    auto enter = [&](Piece piece) {
        if (open == piece) return;
        if (open != Piece::None) out += '\'';
        if (piece == Piece::Quoted) out += '\'';
        if (piece == Piece::Escaped) out += "$'";
        open = piece;
    };
    for (size_t i = 0; i < name.size();) {
        size_t n = charset.printable_at(name.substr(i));
        if (n == 0) {
            enter(Piece::Escaped);
            append_escape(out, static_cast<uint8_t>(name[i]));
            // Only one byte is consumed, whatever the sequence was meant to be, and the next byte
            // is judged afresh. In UTF-8 the control U+0085, bytes C2 85, therefore comes out as
            // $'\302\205'.
            i += 1;
        } else if (name[i] == '\'') {
            // A single quote cannot stand inside '...', so the open piece is closed first and the
            // escaped quote is written bare between pieces. The name it's followed by a line feed
            // gives 'it', \', 's' and $'\n' in turn.
            enter(Piece::None);
            out += "\\'";
            i += 1;
        } else {
            enter(Piece::Quoted);
            out.append(name.substr(i, n));
            i += n;
        }
    }
    // Writes the closing quote still owed when the name ends inside a quoted or escaped piece.
    enter(Piece::None);
    return out;
}

std::string quote_dos_name(std::string_view cp437) { return quote_name(cp437, NameCharset::cp437()); }

std::string quote_locale_name(std::string_view name) { return quote_name(name, locale_name_charset()); }

std::string quote_locale_name_in_quotes(std::string_view name) {
    if (name_needs_quoting(name, locale_name_charset())) return quote_name(name, locale_name_charset());
    std::string shown;  // built in place: GCC's -Wrestrict misreads "'" + std::string(...) at -O3
    shown.reserve(name.size() + 2);
    shown += '\'';
    shown += name;
    shown += '\'';
    return shown;
}

}  // namespace pc
