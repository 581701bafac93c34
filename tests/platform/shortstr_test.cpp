// Short strings: capacity, truncation, stores that keep the bytes behind
// the length, and the byte layout of records made of them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "pc/cp437.h"
#include "pc/shortstr.h"

namespace {

// Short strings of odd sizes side by side, without any packing attribute:
// the fields follow one another without a gap only when the type has
// alignment 1 and no padding, as the records read from files need.
struct Rec {
    ShortString<3> a;
    ShortString<4> b;
    ShortString<1> c;
    ShortString<255> d;
};
static_assert(sizeof(ShortString<1>) == 2 && sizeof(ShortString<4>) == 5 && sizeof(ShortString<255>) == 256);
static_assert(alignof(ShortString<3>) == 1 && alignof(ShortString<255>) == 1);
static_assert(std::is_trivially_copyable_v<ShortString<79>> && std::is_standard_layout_v<ShortString<79>>);
static_assert(offsetof(Rec, b) == 4);
static_assert(offsetof(Rec, c) == 9);
static_assert(offsetof(Rec, d) == 11);
static_assert(sizeof(Rec) == 4 + 5 + 2 + 256);

constexpr Rec kRec{ShortString<3>("abcdef"), ShortString<4>("xy"), ShortString<1>("z"), ShortString<255>("q")};
static_assert(kRec.a.len == 3 && kRec.a.ch[2] == 'c');

// The record's bytes are its strings' bytes in order, as a file holds them.
TEST(ShortString, RecordBytesAreTheStringsInOrder) {
    unsigned char bytes[sizeof(Rec)];
    std::memcpy(bytes, &kRec, sizeof bytes);
    const unsigned char head[] = {3, 'a', 'b', 'c', 2, 'x', 'y', 0, 0, 1, 'z', 1, 'q'};
    EXPECT_EQ(std::memcmp(bytes, head, sizeof head), 0);
    for (size_t i = sizeof head; i < sizeof bytes; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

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
