// The code page 437 table, checked against the C library's own converter
// and, for the picture glyphs of the control bytes, against a literal list.
#include "pc/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <cwchar>
#include <iconv.h>

#include <string>

#include "terminal/keydecode.h"
#include "terminal/term_style.h"

namespace {

// The code point iconv gives for byte b in IBM437, or 0 on failure.
char32_t iconv_code_point(iconv_t cd, uint8_t b) {
    char in[1] = {static_cast<char>(b)};
    char out[8] = {};
    char* ip = in;
    char* op = out;
    size_t il = 1, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) return 0;
    char32_t c = 0;
    std::memcpy(&c, out, sizeof c);
    return c;
}

TEST(Cp437, PrintableBytesMatchTheSystemConverter) {
    iconv_t cd = iconv_open("UTF-32LE", "IBM437");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "glibc has no IBM437 converter";
    int checked = 0;
    for (int b = 0x20; b <= 0xFE; ++b) {
        if (b == 0x7F) continue;  // the converter gives DEL itself; the PC shows the house glyph
        char32_t expected = iconv_code_point(cd, static_cast<uint8_t>(b));
        ASSERT_NE(expected, 0u) << "byte " << b;
        EXPECT_EQ(CP437_UNICODE[b], expected) << "byte 0x" << std::hex << b;
        ++checked;
    }
    EXPECT_EQ(checked, 0xFE - 0x20);
    iconv_close(cd);
}

TEST(Cp437, ControlBytesShowTheirPictures) {
    const char8_t* pictures = u8"☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
    std::string expected(reinterpret_cast<const char*>(pictures));
    std::string got;
    for (int b = 0x01; b <= 0x1F; ++b) append_utf8(got, CP437_UNICODE[b]);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(CP437_UNICODE[0x7F], U'⌂');
    EXPECT_EQ(CP437_UNICODE[0x00], U' ');    // 0x00 shows as a blank
    EXPECT_EQ(CP437_UNICODE[0xFF], U'\u00A0');
}

// The terminal lays cells out by the C library's character widths: a glyph
// that is not exactly one column wide would shift the rest of its row.
TEST(Cp437, EveryGlyphIsOneColumnWide) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(CP437_UNICODE[b])), 1) << "byte 0x" << std::hex << b;
}

// Typed characters come back as the bytes that show them.
TEST(Cp437, TypedGlyphsGiveTheirBytes) {
    for (int b = 0x80; b < 0x100; ++b) {
        std::string utf8;
        append_utf8(utf8, CP437_UNICODE[b]);
        term::KeyDecoder d;
        std::vector<pc::PcKey> keys = d.feed(utf8);
        ASSERT_EQ(keys.size(), 1u) << "byte 0x" << std::hex << b;
        EXPECT_EQ(keys[0].ascii, b);
    }
    EXPECT_FALSE(pc::cp437_byte_for(U'€').has_value());
}

}  // namespace
