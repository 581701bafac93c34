// What every host shares of the locale's encoding: the names of UTF-8, and
// UTF-8 itself, which no host needs a converter for.
#include "host/host_locale.h"

#include <cctype>

namespace host {

namespace {

std::optional<EncodedChar> utf8_form(char32_t c) {
    // Surrogates and values past U+10FFFF have no UTF-8 form.
    if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) return std::nullopt;
    EncodedChar e;
    auto put = [&e](uint32_t byte) { e.bytes[e.len++] = static_cast<char>(byte); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        // The lead byte takes the bits above the low six: U+00E9 gives C3 A9.
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: U+2500 gives E2 94 80.
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
    return e;
}

}  // namespace

bool is_utf8_codeset(std::string_view codeset) {
    // Folds the name to capitals without '-' or '_', so "utf_8" compares as "UTF8".
    std::string n;
    for (char c : codeset)
        if (c != '-' && c != '_') n += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return n == "UTF8";
}

TextEncoding::TextEncoding(std::string_view codeset) : utf8_(is_utf8_codeset(codeset)) {
    // For UTF-8 converters_ stays null, which leaves the destructor nothing to close.
    if (!utf8_) converters_ = open_converters(std::string(codeset));
}

TextEncoding::~TextEncoding() {
    if (converters_) close_converters(converters_);
}

std::optional<EncodedChar> TextEncoding::encode(char32_t c) {
    if (utf8_) return utf8_form(c);
    // Null here means the codeset could not be opened, so every character counts as one the
    // encoding lacks.
    if (!converters_) return std::nullopt;
    return encode_with(*converters_, c);
}

std::optional<char32_t> TextEncoding::decode(uint8_t byte) {
    // Bytes from 0x80 up are only pieces of longer UTF-8 sequences, so just ASCII decodes alone.
    if (utf8_) return byte < 0x80 ? std::optional<char32_t>(byte) : std::nullopt;
    if (!converters_) return std::nullopt;
    return decode_with(*converters_, byte);
}

}  // namespace host
