// The PC's plain text in the locale's encoding (pc/locale_text.h), on the
// host's encoding of each codeset: every byte 0x00-0xFF as the glyph set of
// the terminal display gave it before the encoding was the host's, in
// UTF-8, single-byte encodings with and without the glyph, and a multi-byte
// one; which bytes a name shows as they are; and names quoted by it.
#include "pc/locale_text.h"

#include <gtest/gtest.h>

#include <string>

#include "plain_text_forms.h"

namespace {

// A host that converts no codeset but UTF-8 (Windows) has only the UTF-8
// forms to show.
bool host_converts(const char* codeset) {
    host::TextEncoding encoding(codeset);
    return encoding.utf8() || encoding.decode('A').has_value();
}

std::string name_bytes(const pc::NameCharset& charset) {
    std::string shown;
    for (int i = 0; i < 128; ++i) {
        const std::string name(1, static_cast<char>(0x80 + i));
        shown += pc::quote_name(name, charset) == name ? '1' : '0';
    }
    return shown;
}

TEST(PlainText, EveryByteIsWhatTheGlyphSetOfTheTerminalGaveInEachEncoding) {
    for (const plain_text_forms::Recorded& r : plain_text_forms::RECORDED) {
        SCOPED_TRACE(r.codeset);
        if (!host_converts(r.codeset)) continue;
        host::TextEncoding encoding(r.codeset);
        const pc::PlainText text(encoding);
        for (int row = 0; row < 16; ++row) {
            std::string cp437;
            for (int b = row * 16; b < row * 16 + 16; ++b) cp437 += static_cast<char>(b);
            EXPECT_EQ(text.encode(cp437), r.rows[row]) << "row " << std::hex << row * 16;
        }
        EXPECT_EQ(name_bytes(text.name_charset()), r.name_bytes);
    }
}

// A name in a message is shown as it is where the locale's encoding has
// every character of it as a printable one, and quoted otherwise.
TEST(PlainText, NamesAreQuotedWhereTheEncodingLacksOrControlsTheirBytes) {
    struct Case {
        const char* codeset;
        std::string name;
        std::string shown;
    } cases[] = {
        {"UTF-8", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"UTF-8", "\xC2\x9B" "2J", "$'\\302\\233''2J'"},
        {"ISO-8859-1", "caf\xE9\xA0", "caf\xE9\xA0"},
        {"ISO-8859-1", "\x9B" "2J", "$'\\233''2J'"},                    // C1 as a raw byte
        {"ISO-8859-15", "\xA4", "\xA4"},                                 // its euro sign
        {"KOI8-R", "\x9B\xC1", "\x9B\xC1"},                            // box and letter, no C1 there
        {"ANSI_X3.4-1968", "caf\xC3\xA9", "'caf'$'\\303\\251'"},
        {"ANSI_X3.4-1968", "a\nb", "'a'$'\\n''b'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codeset);
        if (!host_converts(c.codeset)) continue;
        host::TextEncoding encoding(c.codeset);
        EXPECT_EQ(pc::quote_name(c.name, pc::PlainText(encoding).name_charset()), c.shown);
    }
}

#ifdef _WIN32
// Windows's text is UTF-8 whatever the console's code page: the locale's
// text is every glyph's UTF-8, 0x00 a blank.
TEST(PlainText, TheWindowsLocaleIsUtf8) {
    EXPECT_TRUE(pc::locale_utf8());
    const plain_text_forms::Recorded& utf8 = plain_text_forms::RECORDED[0];
    ASSERT_STREQ(utf8.codeset, "UTF-8");
    std::string all, expected;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    for (const char* row : utf8.rows) expected += row;
    EXPECT_EQ(pc::locale_text(all), expected);
    EXPECT_EQ(pc::quote_locale_name("caf\xC3\xA9"), "caf\xC3\xA9");
}
#endif

}  // namespace
