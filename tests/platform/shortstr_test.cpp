// Short strings: capacity, truncation, stores that keep the bytes behind
// the length, and use inside packed records.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "cp437.h"
#include "shortstr.h"

namespace {

struct __attribute__((packed)) Rec {
    ShortString<3> a;
    int16_t n;
    ShortString<5> b;
};
static_assert(sizeof(Rec) == 4 + 2 + 6);
static_assert(offsetof(Rec, n) == 4);
static_assert(offsetof(Rec, b) == 6);

constexpr Rec kRec{ShortString<3>("abcdef"), 7, ShortString<5>("xy")};
static_assert(kRec.a.len == 3 && kRec.a.ch[2] == 'c');

TEST(ShortString, StoreKeepsLeadingCharactersThatFit) {
    struct Case {
        const char* text;
        const char* kept;
    };
    for (const Case& c : {Case{"", ""}, Case{"ab", "ab"}, Case{"abc", "abc"}, Case{"abcd", "abc"}}) {
        ShortString<3> s(c.text);
        EXPECT_EQ(s.view(), c.kept);
        EXPECT_EQ(s.len, std::strlen(c.kept));
    }
    ShortString<5> wide("hello");
    ShortString<2> narrow = wide;
    EXPECT_EQ(narrow.view(), "he");
}

TEST(ShortString, StoreLeavesBytesBehindTheNewLengthAlone) {
    ShortString<6> s("abcdef");
    s.assign(ShortString<6>("xy"));
    EXPECT_EQ(s.view(), "xy");
    EXPECT_EQ(std::memcmp(s.ch, "xycdef", 6), 0);
    s = "Q";
    EXPECT_EQ(std::memcmp(s.ch, "Qycdef", 6), 0);
}

TEST(ShortString, PassedAndReturnedByValueAsCopies) {
    auto shout = [](ShortString<10> t) {
        for (int i = 1; i <= t.length(); ++i) t.at(i) = static_cast<uint8_t>(t.at(i) & ~0x20);
        return t;
    };
    ShortString<10> word("abc");
    ShortString<10> loud = shout(word);
    EXPECT_EQ(word.view(), "abc");
    EXPECT_EQ(loud.view(), "ABC");
}

TEST(ShortString, ConcatenationStopsAt255) {
    ShortString<200> a(std::string(200, 'a'));
    String255 r = a + std::string(100, 'b');
    EXPECT_EQ(r.length(), 255);
    EXPECT_EQ(r.view().substr(195), std::string(5, 'a') + std::string(55, 'b'));
    EXPECT_EQ((ShortString<4>("ab") + "cd").view(), "abcd");
}

TEST(Cp437, ConvertsSourceTextToPcBytes) {
    constexpr String255 s = cp437(u8"»»══» «x»");
    EXPECT_EQ(s.view(), "\xAF\xAF\xCD\xCD\xAF \xAEx\xAF");
    EXPECT_EQ(cp437(u8"█▄▀").view(), "\xDB\xDC\xDF");
    EXPECT_EQ(cp437(u8"plain").view(), "plain");
}

}  // namespace
