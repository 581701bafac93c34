#include "keydecode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "keyboard.h"

using pc::KeyDecoder;
using pc::PcKey;
namespace scan = pc::scan;

namespace {

// Keys written as text: a character code as its number, an extended key as
// "0:" and its scan code in hex, separated by spaces.
std::string show(const std::vector<PcKey>& keys) {
    std::string s;
    char buf[16];
    for (const PcKey& k : keys) {
        if (!s.empty()) s += ' ';
        if (k.ascii == 0) std::snprintf(buf, sizeof buf, "0:%02X", k.scan);
        else std::snprintf(buf, sizeof buf, "%d", k.ascii);
        s += buf;
    }
    return s;
}

PcKey ext(uint8_t scan_code) { return PcKey{0, scan_code}; }
PcKey chr(uint8_t ascii) { return PcKey{ascii, 0}; }

// Everything a byte string gives, a held lone Esc included.
std::vector<PcKey> decode_all(std::string_view bytes) {
    KeyDecoder d;
    std::vector<PcKey> keys = d.feed(bytes);
    std::vector<PcKey> rest = d.flush();
    keys.insert(keys.end(), rest.begin(), rest.end());
    return keys;
}

struct Case {
    const char* name;
    std::string bytes;
    std::vector<PcKey> keys;
};

TEST(KeyDecoder, TerminalSequencesGiveThePcKeys) {
    const std::vector<Case> cases = {
        // xterm CSI and SS3 cursor keys.
        {"xterm up", "\x1B[A", {ext(scan::UP)}},
        {"xterm down", "\x1B[B", {ext(scan::DOWN)}},
        {"xterm right", "\x1B[C", {ext(scan::RIGHT)}},
        {"xterm left", "\x1B[D", {ext(scan::LEFT)}},
        {"xterm home", "\x1B[H", {ext(scan::HOME)}},
        {"xterm end", "\x1B[F", {ext(scan::END)}},
        {"application up", "\x1BOA", {ext(scan::UP)}},
        {"application down", "\x1BOB", {ext(scan::DOWN)}},
        {"application home", "\x1BOH", {ext(scan::HOME)}},
        {"application end", "\x1BOF", {ext(scan::END)}},
        // SS3 F1-F4 (xterm, VT220).
        {"SS3 F1", "\x1BOP", {ext(scan::F1)}},
        {"SS3 F2", "\x1BOQ", {ext(scan::F2)}},
        {"SS3 F3", "\x1BOR", {ext(scan::F3)}},
        {"SS3 F4", "\x1BOS", {ext(scan::F4)}},
        // CSI ~ numbers (VT220, rxvt, screen, tmux, the Linux console).
        {"F1 11~", "\x1B[11~", {ext(scan::F1)}},
        {"F2 12~", "\x1B[12~", {ext(scan::F2)}},
        {"F3 13~", "\x1B[13~", {ext(scan::F3)}},
        {"F4 14~", "\x1B[14~", {ext(scan::F4)}},
        {"F5 15~", "\x1B[15~", {ext(scan::F5)}},
        {"F6 17~", "\x1B[17~", {ext(scan::F6)}},
        {"F7 18~", "\x1B[18~", {ext(scan::F7)}},
        {"F8 19~", "\x1B[19~", {ext(scan::F8)}},
        {"F9 20~", "\x1B[20~", {ext(scan::F9)}},
        {"F10 21~", "\x1B[21~", {ext(scan::F10)}},
        {"F11 23~", "\x1B[23~", {ext(scan::F11)}},
        {"F12 24~", "\x1B[24~", {ext(scan::F12)}},
        {"home 1~", "\x1B[1~", {ext(scan::HOME)}},
        {"insert 2~", "\x1B[2~", {ext(scan::INS)}},
        {"delete 3~", "\x1B[3~", {ext(scan::DEL)}},
        {"end 4~", "\x1B[4~", {ext(scan::END)}},
        {"page up 5~", "\x1B[5~", {ext(scan::PGUP)}},
        {"page down 6~", "\x1B[6~", {ext(scan::PGDN)}},
        {"rxvt home 7~", "\x1B[7~", {ext(scan::HOME)}},
        {"rxvt end 8~", "\x1B[8~", {ext(scan::END)}},
        // The Linux console's F1-F5.
        {"console F1", "\x1B[[A", {ext(scan::F1)}},
        {"console F2", "\x1B[[B", {ext(scan::F2)}},
        {"console F3", "\x1B[[C", {ext(scan::F3)}},
        {"console F4", "\x1B[[D", {ext(scan::F4)}},
        {"console F5", "\x1B[[E", {ext(scan::F5)}},
        // Modified keys count as the plain key.
        {"ctrl down", "\x1B[1;5B", {ext(scan::DOWN)}},
        {"shift up", "\x1B[1;2A", {ext(scan::UP)}},
        {"ctrl end", "\x1B[1;5F", {ext(scan::END)}},
        {"shift F1 CSI", "\x1B[1;2P", {ext(scan::F1)}},
        {"ctrl page down", "\x1B[6;5~", {ext(scan::PGDN)}},
        {"alt F5", "\x1B[15;3~", {ext(scan::F5)}},
        {"rxvt ctrl home", "\x1B[7^", {ext(scan::HOME)}},
        {"rxvt shift insert", "\x1B[2$", {ext(scan::INS)}},
        {"rxvt shift up", "\x1B[a", {ext(scan::UP)}},
        {"rxvt ctrl left", "\x1BOd", {ext(scan::LEFT)}},
        {"SS3 modified F2", "\x1BO5Q", {ext(scan::F2)}},
        // Application keypad.
        {"keypad enter", "\x1BOM", {chr(13)}},
        {"keypad digits", "\x1BOp\x1BOy\x1BOk", {chr('0'), chr('9'), chr('+')}},
    };
    for (const Case& c : cases) EXPECT_EQ(show(decode_all(c.bytes)), show(c.keys)) << c.name;
}

TEST(KeyDecoder, ControlBytesAndCharacters) {
    const std::vector<Case> cases = {
        {"enter CR", "\r", {chr(13)}},
        {"enter LF", "\n", {chr(13)}},
        {"backspace DEL", "\x7F", {chr(8)}},
        {"backspace BS", "\x08", {chr(8)}},
        {"tab", "\t", {chr(9)}},
        {"ctrl-c", "\x03", {chr(3)}},
        {"ctrl-z", "\x1A", {chr(26)}},
        {"ctrl-backslash", "\x1C", {chr(28)}},
        {"ctrl-@ is 0 then 3", std::string("\0", 1), {ext(0x03)}},
        {"shift-tab", "\x1B[Z", {ext(0x0F)}},
        {"text", "aZ ~", {chr('a'), chr('Z'), chr(' '), chr('~')}},
        // UTF-8 in code page 437 becomes its byte.
        {"e acute", "\xC3\xA9", {chr(0x82)}},
        {"box double horizontal", "\xE2\x95\x90", {chr(0xCD)}},
        {"guillemets", "\xC2\xAB\xC2\xBB", {chr(0xAE), chr(0xAF)}},
        {"no-break space", "\xC2\xA0", {chr(0xFF)}},
        {"full block", "\xE2\x96\x88", {chr(0xDB)}},
        // Outside the code page: dropped; the neighbours survive.
        {"euro dropped", "a\xE2\x82\xAC" "b", {chr('a'), chr('b')}},
        {"emoji dropped", "\xF0\x9F\x98\x80x", {chr('x')}},
        // The glyphs of control bytes do not type control keys.
        {"smiley is not ctrl-a", "\xE2\x98\xBA", {}},
        {"house is not backspace", "\xE2\x8C\x82", {}},
        // Broken UTF-8.
        {"stray continuation", "\x80q", {chr('q')}},
        {"overlong slash", "\xC0\xAF" "q", {chr('q')}},
        {"overlong three-byte", "\xE0\x80\xAFq", {chr('q')}},
        {"surrogate", "\xED\xA0\x80q", {chr('q')}},
        {"lead then ascii", "\xC3q", {chr('q')}},
        {"lead then escape sequence", "\xE2\x1B[A", {ext(scan::UP)}},
    };
    for (const Case& c : cases) EXPECT_EQ(show(decode_all(c.bytes)), show(c.keys)) << c.name;
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
    const std::vector<Case> cases = {
        {"unknown tilde number", "\x1B[99~x", {chr('x')}},
        {"F13 of rxvt", "\x1B[25~x", {chr('x')}},
        {"focus in", "\x1B[Ix", {chr('x')}},
        {"SGR mouse report", "\x1B[<0;12;5Mx", {chr('x')}},
        {"private marker", "\x1B[?1;2cx", {chr('x')}},
        {"modifyOtherKeys", "\x1B[27;5;13~x", {chr('x')}},
        {"console unknown bracket", "\x1B[[Zx", {chr('x')}},
        {"SS3 unknown", "\x1BOzx", {chr('x')}},
        {"overlong parameters", "\x1B[" + std::string(100, '1') + "~x", {chr('x')}},
        // A control byte breaks a sequence off and counts on its own.
        {"sequence broken by CR", "\x1B[1\r", {chr(13)}},
        {"sequence broken by Esc", "\x1B[1\x1B[B", {ext(scan::DOWN)}},
    };
    for (const Case& c : cases) EXPECT_EQ(show(decode_all(c.bytes)), show(c.keys)) << c.name;
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
    KeyDecoder d;
    EXPECT_EQ(show(d.feed("\x1B")), "");
    EXPECT_TRUE(d.pending());
    EXPECT_EQ(show(d.flush()), "27");
    EXPECT_FALSE(d.pending());
    EXPECT_EQ(show(d.flush()), "");

    // Esc then an ordinary character: both keys at once, nothing held.
    EXPECT_EQ(show(d.feed("\x1Bx")), "27 120");
    EXPECT_FALSE(d.pending());
    // Two Escs: the first is a key at once, the second waits.
    EXPECT_EQ(show(d.feed("\x1B\x1B")), "27");
    EXPECT_EQ(show(d.flush()), "27");
    // Esc and '[' typed by hand, nothing after them.
    EXPECT_EQ(show(d.feed("\x1B[")), "");
    EXPECT_EQ(show(d.flush()), "27 91");
    EXPECT_EQ(show(d.feed("\x1BO")), "");
    EXPECT_EQ(show(d.flush()), "27 79");
    // A longer partial sequence is a cut-off terminal report: dropped.
    EXPECT_EQ(show(d.feed("\x1B[1;5")), "");
    EXPECT_EQ(show(d.flush()), "");
    // A partial UTF-8 character is dropped.
    EXPECT_EQ(show(d.feed("\xE2\x95")), "");
    EXPECT_TRUE(d.pending());
    EXPECT_EQ(show(d.flush()), "");
}

TEST(KeyDecoder, SequencesSplitAcrossReadsStillDecode) {
    const std::string stream = "a\x1B[15~\x1BOP\x1B[[B\xE2\x95\x90\x1B[1;5A\r";
    const std::string whole = show(decode_all(stream));
    ASSERT_EQ(whole, "97 0:3F 0:3B 0:3C 205 0:48 13");
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        KeyDecoder d;
        std::vector<PcKey> keys = d.feed(stream.substr(0, cut));
        std::vector<PcKey> rest = d.feed(stream.substr(cut));
        keys.insert(keys.end(), rest.begin(), rest.end());
        EXPECT_EQ(show(keys), whole) << "cut at " << cut;
    }
}

TEST(KeyDecoder, ArbitraryBytesNeverBreakIt) {
    std::mt19937 rng(437);
    std::uniform_int_distribution<int> byte(0, 255), len(1, 64);
    // Bytes biased towards the ones that start and continue sequences.
    const std::string special = "\x1B[O~;0123456789ABCDPQRS\xC3\xE2\xF0\x80\xBF";
    for (int round = 0; round < 2000; ++round) {
        KeyDecoder d;
        std::string s;
        int n = len(rng);
        for (int i = 0; i < n; ++i)
            s += (byte(rng) & 1) ? special[byte(rng) % special.size()] : static_cast<char>(byte(rng));
        std::vector<PcKey> keys = d.feed(s);
        d.flush();
        EXPECT_FALSE(d.pending());
        EXPECT_LE(keys.size(), s.size() + 1);
        // Afterwards it decodes normally again.
        EXPECT_EQ(show(d.feed("\x1B[B")), "0:50") << "after round " << round;
    }
}

}  // namespace
