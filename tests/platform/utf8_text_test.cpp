// UTF-8 text into code page 437: which byte strings count as well-formed
// UTF-8, and what the decoder stores for them.
#include "pc/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/cp437.h"

namespace {

// A u8 literal has type char8_t in C++20, which std::string does not accept, so the same bytes are
// reread as char. The length ends at the first zero byte.
std::string u8s(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Each call starts a fresh checker, so no state passes between cases. valid() is asked only after
// the last byte, which is how "caf\xC3" fails: its lead byte is still waiting for a continuation.
// The cast keeps bytes from 0x80 up from turning negative where char is signed.
bool check(const std::string& bytes) {
    pc::Utf8Check c;
    for (char b : bytes) c.feed(static_cast<uint8_t>(b));
    return c.valid();
}

TEST(Utf8Check, TellsWellFormedTextFromEverythingElse) {
    // Several rows sit on either side of a limit. E0 A0 80 is U+0800, while E0 9F BF would be
    // U+07FF, which fits in two bytes. ED 9F BF is U+D7FF and ED A0 80 the first surrogate,
    // U+D800. F4 8F BF BF is U+10FFFF and F4 90 80 80 one past it.
    struct Case {
        const char* what;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"nothing", "", true},
        {"ASCII with controls", "a\tb\r\n\x01\x7F", true},
        {"two bytes", "\xC3\xA9", true},
        {"three bytes", "\xE2\x98\xBA", true},
        {"four bytes", "\xF0\x9F\x98\x80", true},
        {"the highest code point", "\xF4\x8F\xBF\xBF", true},
        {"the lowest three-byte form", "\xE0\xA0\x80", true},
        {"just below the surrogates", "\xED\x9F\xBF", true},
        {"a stray continuation byte", "a\x80", false},
        {"a code page 437 letter (é is 0x82)", "caf\x82", false},
        {"a lead byte at the end", "caf\xC3", false},
        {"a sequence cut by a line end", "\xE2\x98\r\n", false},
        {"overlong two bytes", "\xC0\xAF", false},
        {"overlong two bytes, C1", "\xC1\xBF", false},
        {"overlong three bytes", "\xE0\x9F\xBF", false},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", false},
        {"a surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"a byte that never leads", "\xF5\x80\x80\x80", false},
        {"0xFF", "\xFF", false},
        {"an error then good text", "\x80" "abc\xC3\xA9", false},
        {"box glyphs in code page 437", "\xC9\xCD\xBB", false},
    };
    for (const Case& c : cases) EXPECT_EQ(check(c.bytes), c.valid) << c.what;
}

TEST(Cp437FromUnicode, EveryGlyphGivesBackItsByte) {
    // 0x00 shows as a blank, which is the space 0x20.
    for (int b = 0; b < 256; ++b) {
        std::optional<uint8_t> got = pc::cp437_from_unicode(CP437_UNICODE[b]);
        // ASSERT stops the test here, because reading an empty optional on the next line would be
        // undefined.
        ASSERT_TRUE(got.has_value()) << "byte " << b;
        EXPECT_EQ(*got, b == 0 ? 0x20 : b) << "byte " << b;
    }
    // Controls keep their own value, so two characters can share a byte: 0x1A comes from U+001A
    // and also from the arrow →.
    for (char32_t c : {U'\0', U'\t', U'\r', U'\x1A', U'\x7F'})
        EXPECT_EQ(pc::cp437_from_unicode(c), static_cast<uint8_t>(c)) << "ASCII control " << int(c);
    // U+0080 and U+009F would fit in a byte, but those bytes are letters in code page 437, so they
    // must not pass through unchanged.
    for (char32_t c : {U'€', U'\x80', U'\x9F', U'ő', U'😀', U'\uFEFF'})
        EXPECT_FALSE(pc::cp437_from_unicode(c).has_value()) << "U+" << std::hex << int(c);
}

TEST(Utf8ToCp437, StoresCodePage437CharactersUpToTheCapacity) {
    struct Case {
        const char* what;
        // Literals such as "a\xFF" "b" are split because a hex escape would otherwise take the
        // following b as another digit.
        std::string utf8;
        int capacity;
        std::string cp437;
        bool lossy;
    } cases[] = {
        {"ASCII", "plain text", 79, "plain text", false},
        {"accents", u8s(u8"Café naïve"), 79, "Caf\x82 na\x8Bve", false},
        {"the pictures of the control bytes", u8s(u8"☺♪→⌂"), 79, "\x01\x0D\x1A\x7F", false},
        {"lines and blocks", u8s(u8"╔═╗█░"), 79, "\xC9\xCD\xBB\xDB\xB0", false},
        {"the no-break space", u8s(u8"a\u00A0b"), 79, "a\xFF" "b", false},
        {"no code page 437 form", u8s(u8"5 € — ok"), 79, "5 ? ? ok", true},
        {"four bytes", u8s(u8"x😀y"), 79, "x?y", true},
        {"a byte that is no character", "a\x82" "b", 79, "a?b", true},
        {"the capacity counts characters", u8s(u8"ééééé"), 3, "\x82\x82\x82", false},
        {"what lies past the capacity is not looked at", u8s(u8"ab€"), 2, "ab", false},
        {"nothing", "", 79, "", false},
    };
    for (const Case& c : cases) {
        uint8_t out[80] = {};
        // Starts as the opposite of the expected value, so a call that never sets the flag fails
        // the row.
        bool lossy = !c.lossy;
        int n = pc::utf8_to_cp437(c.utf8, out, c.capacity, lossy);
        // The returned count alone gives the length of the result.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(n)), c.cp437) << c.what;
        EXPECT_EQ(lossy, c.lossy) << c.what;
    }
}

}  // namespace
