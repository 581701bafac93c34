/*
 * Turns code page 437 text into the locale's encoding through tables filled once. The PlainText
 * constructor asks the encoding about each glyph and each high byte up front, so encode() and
 * name_charset() need no converter afterwards. The codeset name, the plain text and the name
 * charset are function-local statics worked out on first use, so a locale changed after that goes
 * unnoticed here.
 */
#include "locale_text.h"

#include "cp437.h"

namespace pc {

std::optional<uint8_t> printable_byte(host::TextEncoding& encoding, char32_t c) {
    if (c >= 0x20 && c < 0x7F) return static_cast<uint8_t>(c);
    const std::optional<host::EncodedChar> e = encoding.encode(c);
    // A longer form is refused because encode() gives each glyph one byte outside UTF-8.
    if (!e || e->len != 1) return std::nullopt;
    auto b = static_cast<uint8_t>(e->bytes[0]);
    if (b < 0x20 || b == 0x7F) return std::nullopt;
    return b;
}

std::optional<char32_t> printable_character(host::TextEncoding& encoding, uint8_t byte) {
    const std::optional<char32_t> c = encoding.decode(byte);
    // The floor of 0xA0 refuses the C1 controls and also a high byte that decodes to ASCII.
    if (!c || *c < 0xA0 || (*c >= 0xD800 && *c < 0xE000) || *c > 0x10FFFF) return std::nullopt;
    return c;
}

PlainText::PlainText(host::TextEncoding& encoding) : utf8_(encoding.utf8()) {
    // The tables stay zeroed in UTF-8, where neither encode() nor name_charset() reads them.
    if (utf8_) return;
    for (int b = 0; b < 256; ++b) {
        const std::optional<uint8_t> native = printable_byte(encoding, CP437_UNICODE[b]);
        // In Latin-1, byte 0x82 (U+00E9) becomes 0xE9, while 0xC9 (U+2554) has no form there and
        // becomes '+'.
        byte_[b] = native ? static_cast<char>(*native) : CP437_ASCII[b];
    }
    for (int i = 0; i < 128; ++i)
        high_printable_[i] = printable_character(encoding, static_cast<uint8_t>(0x80 + i)).has_value();
}

std::string PlainText::encode(std::string_view cp437) const {
    std::string out;
    out.reserve(cp437.size());
    for (char c : cp437) {
        auto b = static_cast<uint8_t>(c);
        if (utf8_) append_utf8(out, CP437_UNICODE[b]);
        else out += byte_[b];
    }
    return out;
}

NameCharset PlainText::name_charset() const {
    return utf8_ ? NameCharset::utf8() : NameCharset::single_byte(high_printable_);
}

namespace {

// The locale's codeset, asked of the host once (outside UTF-8 the host
// loads the locale to tell it).
const std::string& codeset() {
    static const std::string name = host::locale_codeset();
    return name;
}

// The locale's plain text, worked out on first use; the encoding's
// converters are closed again once its tables are filled.
const PlainText& locale_plain_text() {
    static const PlainText text = [] {
        host::TextEncoding encoding(codeset());
        return PlainText(encoding);
    }();
    return text;
}

}  // namespace

std::string locale_text(std::string_view cp437) { return locale_plain_text().encode(cp437); }

bool locale_utf8() {
    static const bool utf8 = host::is_utf8_codeset(codeset());
    return utf8;
}

const NameCharset& locale_name_charset() {
    static const NameCharset charset = locale_plain_text().name_charset();
    return charset;
}

}  // namespace pc
