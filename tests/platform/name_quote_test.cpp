// Names in messages: shown as they are when every character is printable
// in the message's encoding, otherwise in the shell's quoted form; one
// table for the four kinds of encoding a message is written in.
#include "pc/name_quote.h"

#include <gtest/gtest.h>

#include <bitset>
#include <string>

#include "pc/cp437.h"

namespace {

using pc::NameCharset;

NameCharset latin1() {
    std::bitset<128> high;
    for (size_t i = 0x20; i < 0x80; ++i) high[i] = true;  // 0xA0-0xFF; the C1 bytes 0x80-0x9F are not
    return NameCharset::single_byte(high);
}

NameCharset ascii() { return NameCharset::single_byte({}); }

enum class In { Cp437, Utf8, Latin1, Ascii };

NameCharset charset(In in) {
    switch (in) {
    case In::Cp437: return NameCharset::cp437();
    case In::Utf8: return NameCharset::utf8();
    case In::Latin1: return latin1();
    case In::Ascii: return ascii();
    }
    return NameCharset::cp437();
}

struct Case {
    In in;
    std::string name;
    std::string shown;
};

const Case CASES[] = {
    // Printable names stay exactly as they are, spaces and quotes included.
    {In::Cp437, "LUMEDA.TXT", "LUMEDA.TXT"},
    {In::Cp437, "it's a \"name\"", "it's a \"name\""},
    {In::Cp437, "", ""},
    {In::Cp437, "\x82T\xC9\x9B\xFF", "\x82T\xC9\x9B\xFF"},  // é T ╔ ¢ and the no-break space
    {In::Utf8, "caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x98\x80", "caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x98\x80"},
    {In::Utf8, "\xC2\xA0", "\xC2\xA0"},  // U+00A0 is past C1
    {In::Latin1, "caf\xE9 \xA0\xFF", "caf\xE9 \xA0\xFF"},
    {In::Ascii, "plain name", "plain name"},

    // Controls: a run of them in $'...', the rest in single quotes.
    {In::Cp437, "a\nb", "'a'$'\\n''b'"},
    {In::Cp437, "\x1B[2J", "$'\\e''[2J'"},
    {In::Cp437, "name\n", "'name'$'\\n'"},
    {In::Cp437, "\a\b\t\n\v\f\r", "$'\\a\\b\\t\\n\\v\\f\\r'"},
    {In::Cp437, "\x01\x1F\x7F", "$'\\001\\037\\177'"},
    {In::Cp437, std::string("a\0b", 3), "'a'$'\\000''b'"},
    {In::Cp437, "A\x1B" "B\x1B" "C", "'A'$'\\e''B'$'\\e''C'"},
    {In::Utf8, "/x/\x1B[2J", "'/x/'$'\\e''[2J'"},
    {In::Utf8, "x\x7Fy", "'x'$'\\177''y'"},
    {In::Latin1, "\x1B", "$'\\e'"},
    {In::Ascii, "a\tb", "'a'$'\\t''b'"},

    // A single quote in a name that is quoted.
    {In::Cp437, "it's\n", "'it'\\''s'$'\\n'"},
    {In::Cp437, "''\n'", "\\'\\'$'\\n'\\'"},

    // C1 controls: U+0080-U+009F in UTF-8, the raw bytes in Latin-1; code
    // page 437 has none (0x9B is its ¢, see above).
    {In::Utf8, "a\xC2\x9B" "b", "'a'$'\\302\\233''b'"},
    {In::Utf8, "\xC2\x80\xC2\x9F", "$'\\302\\200\\302\\237'"},
    {In::Latin1, "\x9B[2J", "$'\\233''[2J'"},
    {In::Latin1, "caf\xE9\x85", "'caf\xE9'$'\\205'"},

    // Bytes that are no character of the encoding.
    {In::Utf8, "\xFF", "$'\\377'"},
    {In::Utf8, "a\xC3", "'a'$'\\303'"},                         // cut short at the end
    {In::Utf8, "\xE2\x82x", "$'\\342\\202''x'"},                 // cut short before another character
    {In::Utf8, "\x80x", "$'\\200''x'"},                          // a continuation byte alone
    {In::Utf8, "\xC0\xAF", "$'\\300\\257'"},                     // an overlong '/'
    {In::Utf8, "\xE0\x80\xAF", "$'\\340\\200\\257'"},            // the same in three bytes
    {In::Utf8, "\xED\xA0\x80", "$'\\355\\240\\200'"},            // a surrogate
    {In::Utf8, "\xF4\x90\x80\x80", "$'\\364\\220\\200\\200'"},   // past U+10FFFF
    {In::Ascii, "caf\xC3\xA9", "'caf'$'\\303\\251'"},
};

TEST(NameQuote, ShowsPrintableNamesAsTheyAreAndQuotesTheRest) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        NameCharset cs = charset(c.in);
        EXPECT_EQ(pc::quote_name(c.name, cs), c.shown);
        EXPECT_EQ(pc::name_needs_quoting(c.name, cs), c.shown != c.name);
    }
}

// Whatever a name holds, what a message shows of it is printable in the
// message's encoding: no control byte, no line end, nothing the encoding
// lacks.
TEST(NameQuote, WhatIsShownIsPrintableWhateverTheNameHolds) {
    std::string every_byte, every_code_point;
    for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
    for (char32_t c = 0; c < 0x800; ++c) append_utf8(every_code_point, c);
    for (In in : {In::Cp437, In::Utf8, In::Latin1, In::Ascii}) {
        for (const std::string& name : {every_byte, every_code_point}) {
            std::string shown = pc::quote_name(name, charset(in));
            EXPECT_FALSE(pc::name_needs_quoting(shown, charset(in))) << testing::PrintToString(shown);
            EXPECT_EQ(shown.find_first_of(std::string("\0\n\r\x1B\x7F", 5)), std::string::npos);
        }
    }
}

// A name in a message that sets names off in single quotes: in the quotes
// as it is, or in its quoted form alone (these hold in every locale).
TEST(NameQuote, InQuotesAsItIsOrInItsQuotedForm) {
    struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"--colour", "'--colour'"},
        {"it's here", "'it's here'"},
        {"--bad\x1B[2J", "'--bad'$'\\e''[2J'"},
        {"a\nb", "'a'$'\\n''b'"},
    };
    for (const auto& c : cases) EXPECT_EQ(pc::quote_locale_name_in_quotes(c.name), c.shown) << c.name;
}

}  // namespace
