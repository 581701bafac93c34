/*
 * Decodes UTF-8, checks it, and maps its characters to code page 437 bytes. The string decoder and
 * the byte-at-a-time checker both take their rules for a sequence from lead_of, so a change there
 * alters both alike. utf8_to_cp437 chains the decoder and the table search, and stores '?' where
 * either yields nothing.
 */
#include "utf8_text.h"

#include "cp437.h"

namespace pc {

namespace {

// The continuation bytes that follow a lead byte, and the range the first
// of them must lie in (which rules out overlong forms, surrogates and code
// points past U+10FFFF); need 0 for a byte that cannot lead.
struct Lead {
    uint8_t need, low, high;
};

constexpr Lead lead_of(uint8_t b) {
    if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
    if (b == 0xE0) return {2, 0xA0, 0xBF};
    // Must come before the 0xE1-0xEF range, which contains 0xED; otherwise surrogates such as ED
    // A0 80 would pass.
    if (b == 0xED) return {2, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
    if (b == 0xF0) return {3, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
    if (b == 0xF4) return {3, 0x80, 0x8F};
    return {0, 0, 0};
}

}  // namespace

std::optional<char32_t> next_utf8_character(std::string_view utf8, size_t& i) {
    auto b = static_cast<uint8_t>(utf8[i++]);
    if (b < 0x80) return b;
    Lead lead = lead_of(b);
    if (lead.need == 0) return std::nullopt;
    // Keeps the lead byte's payload bits: for C3 A9 the mask is 0x1F, leaving 3, and the loop
    // makes 3 * 64 + 0x29 = 0xE9, é.
    char32_t c = b & (0x3F >> lead.need);
    // `i` stays just past the lead byte until the sequence is complete, so after E2 41 the next
    // call still reads the 'A'.
    size_t at = i;
    for (int k = 0; k < lead.need; ++k, ++at) {
        if (at >= utf8.size()) return std::nullopt;
        auto d = static_cast<uint8_t>(utf8[at]);
        uint8_t low = k == 0 ? lead.low : 0x80, high = k == 0 ? lead.high : 0xBF;
        if (d < low || d > high) return std::nullopt;
        c = (c << 6) | (d & 0x3F);
    }
    i = at;
    return c;
}

void Utf8Check::feed(uint8_t byte) {
    if (!ok_) return;
    if (need_ > 0) {
        if (byte < low_ || byte > high_) {
            ok_ = false;
            return;
        }
        --need_;
        // The narrowed range applies to the first continuation byte alone.
        low_ = 0x80;
        high_ = 0xBF;
        return;
    }
    if (byte < 0x80) return;
    Lead lead = lead_of(byte);
    if (lead.need == 0) {
        ok_ = false;
        return;
    }
    need_ = lead.need;
    low_ = lead.low;
    high_ = lead.high;
}

std::optional<uint8_t> cp437_from_unicode(char32_t c) {
    if (c < 0x80) return static_cast<uint8_t>(c);
    for (int b = 1; b < 0x100; ++b)
        if (CP437_UNICODE[b] == c) return static_cast<uint8_t>(b);
    return std::nullopt;
}

int utf8_to_cp437(std::string_view utf8, uint8_t* out, int capacity, bool& lossy) {
    lossy = false;
    int n = 0;
    size_t i = 0;
    while (i < utf8.size() && n < capacity) {
        std::optional<uint8_t> byte;
        if (std::optional<char32_t> c = next_utf8_character(utf8, i)) byte = cp437_from_unicode(*c);
        // A sequence cut short costs one '?' per byte: a text ending in E2 82 stores two.
        if (!byte) lossy = true;
        out[n++] = byte.value_or('?');
    }
    return n;
}

}  // namespace pc
