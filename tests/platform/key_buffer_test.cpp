#include "pc/key_buffer.h"

#include <gtest/gtest.h>

#include <string>

using pc::KeyBuffer;
using pc::PcKey;

namespace {

// Keys and the program's reads written as text: a letter is its key, '^'
// Ctrl-C (3), '~' the NUL key Ctrl-@ (0 and scan code 3), '.' one read by
// the program.
PcKey key_of(char c) {
    if (c == '^') return PcKey{3, 0};
    if (c == '~') return PcKey{0, 3};
    return PcKey{static_cast<uint8_t>(c), 0};
}

char text_of(PcKey k) {
    if (k.ascii == 3) return '^';
    if (k.ascii == 0 && k.scan == 3) return '~';
    return static_cast<char>(k.ascii);
}

struct Outcome {
    std::string read;     // what the program read, in order (the rest read at the end)
    std::string dropped;  // the keys refused
};

Outcome run(const std::string& events) {
    KeyBuffer buffer;
    Outcome out;
    for (char c : events) {
        if (c == '.') {
            if (!buffer.empty()) out.read += text_of(buffer.take());
        } else if (!buffer.arrive(key_of(c))) {
            out.dropped += c;
        }
    }
    while (!buffer.empty()) out.read += text_of(buffer.take());
    return out;
}

TEST(KeyBuffer, HoldsFifteenKeysAndCtrlCGoesFirst) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    std::string one_at_a_time;  // typed and read in turn, round the buffer twice
    for (int i = 0; i < 40; ++i) one_at_a_time += std::string(1, letters[i % 26]) + ".";
    std::string all_forty;
    for (int i = 0; i < 40; ++i) all_forty += letters[i % 26];
    const struct {
        const char* name;
        std::string events;
        Outcome want;
    } cases[] = {
        {"a few keys", "abc", {"abc", ""}},
        {"fifteen fit", letters.substr(0, 15), {letters.substr(0, 15), ""}},
        {"the sixteenth and later are dropped", letters.substr(0, 20), {letters.substr(0, 15), "pqrst"}},
        {"a read makes room for one", letters.substr(0, 15) + ".XY", {letters.substr(0, 15) + "X", "Y"}},
        {"typed as fast as read, nothing is lost", one_at_a_time, {all_forty, ""}},
        {"Ctrl-C gives up the keys before it", "ab^cd", {"^cd", ""}},
        {"Ctrl-C gets into a full buffer", letters.substr(0, 20) + "^z", {"^z", "pqrst"}},
        {"keys already read stay read", "a.b.c^", {"ab^", ""}},
        {"Ctrl-C behind Ctrl-C", "a^b^", {"^", ""}},
        {"Ctrl-C, then fifteen more", "^" + letters.substr(0, 15), {"^" + letters.substr(0, 14), "o"}},
        {"the NUL key is an ordinary key", "ab~c", {"ab~c", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome got = run(c.events);
        EXPECT_EQ(got.read, c.want.read);
        EXPECT_EQ(got.dropped, c.want.dropped);
    }
}

TEST(KeyBuffer, CtrlCWithAScanCodeIsCtrlC) {
    // A console reports Ctrl-C with the C key's scan code.
    KeyBuffer buffer;
    ASSERT_TRUE(buffer.arrive(PcKey{'x', 0x2D}));
    ASSERT_TRUE(buffer.arrive(PcKey{3, 0x2E}));
    ASSERT_EQ(buffer.size(), 1u);
    PcKey k = buffer.take();
    EXPECT_EQ(k.ascii, 3);
    EXPECT_EQ(k.scan, 0x2E);
}

}  // namespace
