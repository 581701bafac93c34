/*
 * Feeds terminal byte sequences to the key decoder and compares the PC keys that come out, written
 * as text so that a failure can be read. One table of complete key presses is run whole, byte by
 * byte, cut in two and as one long stream, and must give the same keys each time. Further tables
 * cover what is held, broken off, unknown or malformed. No test waits on a clock: feed stands for
 * a read from the terminal and flush for the Esc delay running out, so leaving out a flush between
 * two feeds means that the bytes came in time.
 */
#include "terminal/keydecode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pc/keyboard.h"

using term::KeyDecoder;
using pc::PcKey;
namespace scan = pc::scan;

namespace {

// Keys written as text: a character code as its number, an extended key as
// "0:" and its scan code in hex, separated by spaces.
std::string show(const std::vector<PcKey>& keys) {
    std::string s;
    // The longest texts are four characters, such as 0:FF, so 16 bytes are ample.
    char buf[16];
    for (const PcKey& k : keys) {
        // The separator goes before every key but the first, so no keys at all give an empty
        // string. That is what a dropped sequence is compared with.
        if (!s.empty()) s += ' ';
        // An ascii of 0 marks an extended key: Up, scan code 0x48, is shown as 0:48 and Enter as
        // 13. The scan code of a character key is not shown, so these tests do not check it.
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
    // A fresh decoder takes the bytes in one feed. The flush then settles what is still held, and
    // its keys go after those of the feed to keep the order of typing.
    term::KeyDecoder d;
    std::vector<PcKey> keys = d.feed(bytes);
    std::vector<PcKey> rest = d.flush();
    keys.insert(keys.end(), rest.begin(), rest.end());
    return keys;
}

// bytes is a std::string so that it can hold a NUL; such a case must give the length, because a
// plain literal would end at the NUL. Empty keys mean that the bytes are to be dropped without a
// trace.
struct Case {
    const char* name;
    std::string bytes;
    std::vector<PcKey> keys;
};

// Every key in every form the terminals send it. Each case is one key
// press, complete with its last byte.
const std::vector<Case> KEY_TABLE = {
    // xterm, normal cursor keys: CSI for the cursor keys, SS3 for F1-F4.
    {"xterm up", "\x1B[A", {ext(scan::UP)}},
    {"xterm down", "\x1B[B", {ext(scan::DOWN)}},
    {"xterm right", "\x1B[C", {ext(scan::RIGHT)}},
    {"xterm left", "\x1B[D", {ext(scan::LEFT)}},
    {"xterm home", "\x1B[H", {ext(scan::HOME)}},
    {"xterm end", "\x1B[F", {ext(scan::END)}},
    {"xterm keypad 5", "\x1B[E", {ext(scan::KEYPAD5)}},
    {"xterm F1", "\x1BOP", {ext(scan::F1)}},
    {"xterm F2", "\x1BOQ", {ext(scan::F2)}},
    {"xterm F3", "\x1BOR", {ext(scan::F3)}},
    {"xterm F4", "\x1BOS", {ext(scan::F4)}},
    {"xterm F5", "\x1B[15~", {ext(scan::F5)}},
    {"xterm F6", "\x1B[17~", {ext(scan::F6)}},
    {"xterm F7", "\x1B[18~", {ext(scan::F7)}},
    {"xterm F8", "\x1B[19~", {ext(scan::F8)}},
    {"xterm F9", "\x1B[20~", {ext(scan::F9)}},
    {"xterm F10", "\x1B[21~", {ext(scan::F10)}},
    {"xterm F11", "\x1B[23~", {ext(scan::F11)}},
    {"xterm F12", "\x1B[24~", {ext(scan::F12)}},
    {"xterm insert", "\x1B[2~", {ext(scan::INS)}},
    {"xterm delete", "\x1B[3~", {ext(scan::DEL)}},
    {"xterm page up", "\x1B[5~", {ext(scan::PGUP)}},
    {"xterm page down", "\x1B[6~", {ext(scan::PGDN)}},
    // xterm with modifiers: the plain key.
    {"xterm ctrl down", "\x1B[1;5B", {ext(scan::DOWN)}},
    {"xterm shift up", "\x1B[1;2A", {ext(scan::UP)}},
    {"xterm alt up", "\x1B[1;3A", {ext(scan::UP)}},
    {"xterm ctrl end", "\x1B[1;5F", {ext(scan::END)}},
    {"xterm shift F1", "\x1B[1;2P", {ext(scan::F1)}},
    {"xterm ctrl page down", "\x1B[6;5~", {ext(scan::PGDN)}},
    {"xterm alt F5", "\x1B[15;3~", {ext(scan::F5)}},
    {"xterm SS3 modified F2", "\x1BO5Q", {ext(scan::F2)}},
    // xterm in application cursor mode.
    {"app cursor up", "\x1BOA", {ext(scan::UP)}},
    {"app cursor down", "\x1BOB", {ext(scan::DOWN)}},
    {"app cursor right", "\x1BOC", {ext(scan::RIGHT)}},
    {"app cursor left", "\x1BOD", {ext(scan::LEFT)}},
    {"app cursor home", "\x1BOH", {ext(scan::HOME)}},
    {"app cursor end", "\x1BOF", {ext(scan::END)}},
    {"app cursor keypad 5", "\x1BOE", {ext(scan::KEYPAD5)}},
    // The keypad in application mode (xterm, urxvt): editing and cursor
    // keys as those keys, operators and Enter as their characters.
    {"keypad home 7", "\x1BOw", {ext(scan::HOME)}},
    {"keypad up 8", "\x1BOx", {ext(scan::UP)}},
    {"keypad page up 9", "\x1BOy", {ext(scan::PGUP)}},
    {"keypad left 4", "\x1BOt", {ext(scan::LEFT)}},
    {"keypad 5", "\x1BOu", {ext(scan::KEYPAD5)}},
    {"keypad right 6", "\x1BOv", {ext(scan::RIGHT)}},
    {"keypad end 1", "\x1BOq", {ext(scan::END)}},
    {"keypad down 2", "\x1BOr", {ext(scan::DOWN)}},
    {"keypad page down 3", "\x1BOs", {ext(scan::PGDN)}},
    {"keypad insert 0", "\x1BOp", {ext(scan::INS)}},
    {"keypad delete .", "\x1BOn", {ext(scan::DEL)}},
    {"keypad enter", "\x1BOM", {chr(13)}},
    {"keypad *", "\x1BOj", {chr('*')}},
    {"keypad +", "\x1BOk", {chr('+')}},
    {"keypad ,", "\x1BOl", {chr(',')}},
    {"keypad -", "\x1BOm", {chr('-')}},
    {"keypad /", "\x1BOo", {chr('/')}},
    {"keypad =", "\x1BOX", {chr('=')}},
    {"keypad tab", "\x1BOI", {chr(9)}},
    // rxvt.
    {"rxvt F1", "\x1B[11~", {ext(scan::F1)}},
    {"rxvt F2", "\x1B[12~", {ext(scan::F2)}},
    {"rxvt F3", "\x1B[13~", {ext(scan::F3)}},
    {"rxvt F4", "\x1B[14~", {ext(scan::F4)}},
    {"rxvt home", "\x1B[7~", {ext(scan::HOME)}},
    {"rxvt end", "\x1B[8~", {ext(scan::END)}},
    {"rxvt ctrl home", "\x1B[7^", {ext(scan::HOME)}},
    {"rxvt shift end", "\x1B[8$", {ext(scan::END)}},
    {"rxvt shift insert", "\x1B[2$", {ext(scan::INS)}},
    {"rxvt ctrl delete", "\x1B[3^", {ext(scan::DEL)}},
    {"rxvt shift up", "\x1B[a", {ext(scan::UP)}},
    {"rxvt shift down", "\x1B[b", {ext(scan::DOWN)}},
    {"rxvt shift right", "\x1B[c", {ext(scan::RIGHT)}},
    {"rxvt shift left", "\x1B[d", {ext(scan::LEFT)}},
    {"rxvt ctrl up", "\x1BOa", {ext(scan::UP)}},
    {"rxvt ctrl down", "\x1BOb", {ext(scan::DOWN)}},
    {"rxvt ctrl right", "\x1BOc", {ext(scan::RIGHT)}},
    {"rxvt ctrl left", "\x1BOd", {ext(scan::LEFT)}},
    {"rxvt ctrl F1", "\x1B[11^", {ext(scan::F1)}},
    // The Linux console.
    {"console F1", "\x1B[[A", {ext(scan::F1)}},
    {"console F2", "\x1B[[B", {ext(scan::F2)}},
    {"console F3", "\x1B[[C", {ext(scan::F3)}},
    {"console F4", "\x1B[[D", {ext(scan::F4)}},
    {"console F5", "\x1B[[E", {ext(scan::F5)}},
    {"console F6", "\x1B[17~", {ext(scan::F6)}},
    {"console home", "\x1B[1~", {ext(scan::HOME)}},
    {"console end", "\x1B[4~", {ext(scan::END)}},
    {"console keypad 5", "\x1B[G", {ext(scan::KEYPAD5)}},
    // VT220: PF1-PF4 as F1-F4, the editing keypad as CSI ~ numbers.
    {"vt220 PF1", "\x1BOP", {ext(scan::F1)}},
    {"vt220 PF4", "\x1BOS", {ext(scan::F4)}},
    {"vt220 find", "\x1B[1~", {ext(scan::HOME)}},
    {"vt220 insert here", "\x1B[2~", {ext(scan::INS)}},
    {"vt220 remove", "\x1B[3~", {ext(scan::DEL)}},
    {"vt220 select", "\x1B[4~", {ext(scan::END)}},
    {"vt220 prev screen", "\x1B[5~", {ext(scan::PGUP)}},
    {"vt220 next screen", "\x1B[6~", {ext(scan::PGDN)}},
    {"vt220 F10", "\x1B[21~", {ext(scan::F10)}},
    // tmux and screen.
    {"tmux home", "\x1B[1~", {ext(scan::HOME)}},
    {"tmux end", "\x1B[4~", {ext(scan::END)}},
    {"tmux up", "\x1BOA", {ext(scan::UP)}},
    {"tmux F1", "\x1BOP", {ext(scan::F1)}},
    {"tmux ctrl right", "\x1B[1;5C", {ext(scan::RIGHT)}},
    {"screen F12", "\x1B[24~", {ext(scan::F12)}},
    {"shift-tab", "\x1B[Z", {ext(0x0F)}},
    // Alt: Esc and the key's own bytes.
    {"alt q", "\x1Bq", {ext(0x10)}},
    {"alt Q (shift ignored)", "\x1BQ", {ext(0x10)}},
    {"alt p", "\x1Bp", {ext(0x19)}},
    {"alt a", "\x1B" "a", {ext(0x1E)}},
    {"alt l", "\x1Bl", {ext(0x26)}},
    {"alt z", "\x1Bz", {ext(0x2C)}},
    {"alt m", "\x1Bm", {ext(0x32)}},
    {"alt x", "\x1Bx", {ext(0x2D)}},
    {"alt 1", "\x1B" "1", {ext(0x78)}},
    {"alt 9", "\x1B" "9", {ext(0x80)}},
    {"alt 0", "\x1B" "0", {ext(0x81)}},
    {"alt -", "\x1B-", {ext(0x82)}},
    {"alt =", "\x1B=", {ext(0x83)}},
    {"alt ! is alt 1", "\x1B!", {ext(0x78)}},
    {"alt ]", "\x1B]", {ext(0x1B)}},
    {"alt ;", "\x1B;", {ext(0x27)}},
    {"alt '", "\x1B'", {ext(0x28)}},
    {"alt `", "\x1B`", {ext(0x29)}},
    {"alt backslash", "\x1B\\", {ext(0x2B)}},
    {"alt ,", "\x1B,", {ext(0x33)}},
    {"alt .", "\x1B.", {ext(0x34)}},
    {"alt /", "\x1B/", {ext(0x35)}},
    {"alt space", "\x1B ", {chr(' ')}},
    {"alt enter", "\x1B\r", {ext(0x1C)}},
    {"alt backspace", "\x1B\x7F", {ext(0x0E)}},
    {"alt tab", "\x1B\t", {ext(0xA5)}},
    {"alt e acute: no PC key", "\x1B\xC3\xA9", {}},
    {"esc before ctrl-c is esc", "\x1B\x03", {chr(27), chr(3)}},
    {"rxvt alt up", "\x1B\x1B[A", {ext(scan::UP)}},
    {"rxvt alt F1", "\x1B\x1BOP", {ext(scan::F1)}},
    {"rxvt alt home", "\x1B\x1B[7~", {ext(scan::HOME)}},
    {"alt esc then a key", "\x1B\x1Bq", {ext(0x01), chr('q')}},
};

// The keys `pieces` give, fed one after another, then a flush.
std::vector<PcKey> decode_pieces(const std::vector<std::string>& pieces) {
    // The pieces go through one decoder, which has to carry an unfinished sequence from one feed
    // to the next. This form of feed appends to keys. The flush comes after the last piece, so no
    // delay runs out between them.
    term::KeyDecoder d;
    std::vector<PcKey> keys;
    for (const std::string& p : pieces) d.feed(p, keys);
    d.flush(keys);
    return keys;
}

TEST(KeyDecoder, EveryKeyInEveryFormWholeAndAtOnce) {
    for (const Case& c : KEY_TABLE) {
        // A decoder per case keeps bytes left over from a failed case out of the next one.
        term::KeyDecoder d;
        // The last byte completes the key: nothing waits for the Esc delay.
        EXPECT_EQ(show(d.feed(c.bytes)), show(c.keys)) << c.name;
        // Getting the right key is not enough: a byte still held would join whatever is typed
        // next. Alt+[ and Alt+O are therefore not in the table, since their bytes also begin
        // longer sequences and have to wait.
        EXPECT_FALSE(d.pending()) << c.name;
    }
}

TEST(KeyDecoder, EveryKeyInEveryFormFedByteByByte) {
    for (const Case& c : KEY_TABLE) {
        std::vector<std::string> bytes;
        // Each string holds one byte, so UTF-8 characters are taken apart as well as escape
        // sequences. ESC [ 1 5 ~ becomes five feeds, and the first four must not give a key.
        for (char b : c.bytes) bytes.emplace_back(1, b);
        EXPECT_EQ(show(decode_pieces(bytes)), show(c.keys)) << c.name;
    }
}

// Two writes with a pause shorter than the Esc delay between them: the
// decoder sees two feeds and no flush.
TEST(KeyDecoder, EveryKeyInEveryFormSplitAcrossTwoWrites) {
    // The cuts run from 1 to the length less one, so neither part is empty: the three bytes of ESC
    // [ A are cut in two places. A cut at 1 leaves a lone Esc in the decoder, which must not be
    // given as a key while no flush has come.
    for (const Case& c : KEY_TABLE)
        for (size_t cut = 1; cut < c.bytes.size(); ++cut)
            EXPECT_EQ(show(decode_pieces({c.bytes.substr(0, cut), c.bytes.substr(cut)})),
                      show(c.keys))
                << c.name << ", cut at " << cut;
}

TEST(KeyDecoder, EveryKeyInEveryFormBackToBack) {
    // Nothing separates the cases, so a sequence that took one byte too many would spoil its
    // neighbour. Since every entry is complete with its last byte, the Esc of the next one starts
    // a new key. The case without keys adds bytes to the stream but nothing to want.
    std::string stream;
    std::vector<PcKey> want;
    for (const Case& c : KEY_TABLE) {
        stream += c.bytes;
        want.insert(want.end(), c.keys.begin(), c.keys.end());
    }
    EXPECT_EQ(show(decode_all(stream)), show(want));
}

// What held bytes give when nothing follows them within the Esc delay.
TEST(KeyDecoder, HeldBytesAfterTheEscDelay) {
    // A short prefix could have been typed by hand and becomes keys: ESC [ is Alt+[ and ESC O is
    // Alt+O. Of three Escs the first two pair up as Alt+Esc and the third stands alone. Longer
    // remains and half a character would only be noise on the screen, so they give nothing.
    const std::vector<Case> cases = {
        {"lone esc", "\x1B", {chr(27)}},
        {"esc esc: alt esc", "\x1B\x1B", {ext(0x01)}},
        {"esc [: alt [", "\x1B[", {ext(0x1A)}},
        {"esc O: alt O", "\x1BO", {ext(0x18)}},
        {"esc esc [: alt [", "\x1B\x1B[", {ext(0x1A)}},
        {"three escs", "\x1B\x1B\x1B", {ext(0x01), chr(27)}},
        {"a key, then a lone esc", "q\x1B", {chr('q'), chr(27)}},
        // A longer partial sequence is a cut-off terminal report: dropped.
        {"partial CSI", "\x1B[1;5", {}},
        {"partial console F key", "\x1B[[", {}},
        {"partial SS3", "\x1BO5", {}},
        {"partial UTF-8", "\xE2\x95", {}},
        {"partial UTF-8 after esc", "\x1B\xE2\x95", {}},
    };
    for (const Case& c : cases) {
        term::KeyDecoder d;
        // Keys already complete come out of the feed: q in the case of q and Esc. The flush below
        // appends the held part behind them.
        std::vector<PcKey> keys = d.feed(c.bytes);
        // Bytes that will be dropped have to count as pending too, because their continuation may
        // still be on its way.
        EXPECT_TRUE(d.pending()) << c.name << ": held until the delay";
        d.flush(keys);
        // The flush must empty the decoder even when it gives no key; otherwise the Down sequence
        // fed next would be read as the tail of the old one.
        EXPECT_FALSE(d.pending()) << c.name;
        EXPECT_EQ(show(keys), show(c.keys)) << c.name;
        // And the decoder starts afresh.
        EXPECT_EQ(show(d.feed("\x1B[B")), "0:50") << c.name;
    }
}

// Esc or an unfinished sequence broken off by a byte that cannot continue it.
TEST(KeyDecoder, SequencesBrokenOffByAControlByte) {
    // A byte that cannot continue the sequence settles the held prefix as the delay would, then
    // counts for itself: ESC [ CR gives Alt+[ and Enter. A stray 0x80 after Esc is dropped and
    // leaves Esc a key, but a UTF-8 lead byte takes the Esc with it, so ESC C3 q gives a bare q
    // and not Alt+q.
    const std::vector<Case> cases = {
        {"esc [ then enter", "\x1B[\r", {ext(0x1A), chr(13)}},
        {"esc O then ctrl-c", "\x1BO\x03", {ext(0x18), chr(3)}},
        {"esc [ then a sequence", "\x1B[\x1B[B", {ext(0x1A), ext(scan::DOWN)}},
        {"esc esc then ctrl-c", "\x1B\x1B\x03", {ext(0x01), chr(3)}},
        {"esc then ctrl-@", std::string("\x1B\0", 2), {chr(27), ext(0x03)}},
        {"esc then a stray byte", "\x1B\x80q", {chr(27), chr('q')}},
        {"esc, broken UTF-8", "\x1B\xC3q", {chr('q')}},
    };
    for (const Case& c : cases) EXPECT_EQ(show(decode_all(c.bytes)), show(c.keys)) << c.name;
}

TEST(KeyDecoder, EscDelayFromTheEnvironmentValue) {
    // The value must be digits from end to end, so a sign, a blank, a unit or a decimal point
    // gives the default of 50, as do an unset and an empty value. Zero is accepted. Larger numbers
    // are held to 1000, including one with too many digits for an integer, which must not
    // overflow.
    const struct {
        const char* value;
        int ms;
    } cases[] = {
        {nullptr, 50}, {"", 50},     {"0", 0},      {"25", 25},       {"300", 300},
        {"1000", 1000}, {"1001", 1000}, {"5000", 1000}, {"99999999999999999999999", 1000},
        {"-5", 50},   {"abc", 50},  {"10ms", 50},  {" 20", 50},     {"2.5", 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(term::esc_delay_ms(c.value), c.ms) << (c.value ? c.value : "(unset)");
}

TEST(KeyDecoder, ControlBytesAndCharacters) {
    // CR and LF both give 13, DEL and BS both 8. A character becomes its code page 437 byte, so E2
    // 95 90 gives 0xCD. The smiley and the house have places in that code page at 0x01 and 0x7F,
    // but give nothing, or text would act as control keys. After broken UTF-8 the decoder picks up
    // at the next good byte: the Esc that interrupts E2 still starts the Up sequence.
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
    // The x after a sequence guards both ends: stopping early would type part of the sequence, and
    // reading on would lose the x. The hundred digits must be swallowed to the closing ~ as well.
    // ESC [ 1 CR gives Enter alone, whereas ESC [ CR in the test above gives Alt+[ first: once a
    // parameter has come, the prefix no longer counts as typed.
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
    // One decoder serves the whole test, so every step also relies on the one before having left
    // nothing behind.
    term::KeyDecoder d;
    EXPECT_EQ(show(d.feed("\x1B")), "");
    EXPECT_TRUE(d.pending());
    EXPECT_EQ(show(d.flush()), "27");
    EXPECT_FALSE(d.pending());
    // A second flush gives nothing; the Esc must not be typed twice.
    EXPECT_EQ(show(d.flush()), "");

    // Esc then an ordinary character: Alt with it at once, nothing held.
    EXPECT_EQ(show(d.feed("\x1Bx")), "0:2D");
    // The x settles the matter, so there is no need to wait for the delay.
    EXPECT_FALSE(d.pending());
    // A lone Esc, the delay, then a character: two keys.
    EXPECT_EQ(show(d.feed("\x1B")), "");
    // The flush is what separates the two keys. Without it the x fed next would make Alt+x, 0:2D,
    // as it did above, instead of 27 and 120.
    EXPECT_EQ(show(d.flush()), "27");
    EXPECT_EQ(show(d.feed("x")), "120");
    // Esc and '[' typed by hand, nothing after them: Alt+[.
    EXPECT_EQ(show(d.feed("\x1B[")), "");
    // 0:1A is the scan code of the [ key and 0:18 that of O, given as Alt keys.
    EXPECT_EQ(show(d.flush()), "0:1A");
    EXPECT_EQ(show(d.feed("\x1BO")), "");
    EXPECT_EQ(show(d.flush()), "0:18");
}

TEST(KeyDecoder, SequencesSplitAcrossReadsStillDecode) {
    // The stream mixes the forms that have to survive a cut: a letter, F5, F1 in its SS3 form, the
    // console's F2, a three-byte character, Ctrl+Up and Enter.
    const std::string stream = "a\x1B[15~\x1BOP\x1B[[B\xE2\x95\x90\x1B[1;5A\r";
    const std::string whole = show(decode_all(stream));
    // The whole stream is first checked against fixed text; comparing the cut runs with an
    // unchecked result would let an error common to both pass. The box character shows as 205,
    // which is 0xCD, and Ctrl+Up as the plain 0:48.
    ASSERT_EQ(whole, "97 0:3F 0:3B 0:3C 205 0:48 13");
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        term::KeyDecoder d;
        std::vector<PcKey> keys = d.feed(stream.substr(0, cut));
        // The second read goes to the same decoder, and no flush follows. The stream ends in CR,
        // which is complete by itself, so every key must be out by now.
        std::vector<PcKey> rest = d.feed(stream.substr(cut));
        keys.insert(keys.end(), rest.begin(), rest.end());
        EXPECT_EQ(show(keys), whole) << "cut at " << cut;
    }
}

TEST(KeyDecoder, ArbitraryBytesNeverBreakIt) {
    // The fixed seed makes the sequence of random numbers the same on each run, so that a failing
    // round can be run again.
    std::mt19937 rng(437);
    std::uniform_int_distribution<int> byte(0, 255), len(1, 64);
    // Bytes biased towards the ones that start and continue sequences.
    const std::string special = "\x1B[O~;0123456789ABCDPQRS\xC3\xE2\xF0\x80\xBF";
    // About half the bytes come from the special list. Evenly spread bytes would seldom form an
    // Esc with a fitting continuation, and the states behind it would hardly be reached.
    for (int round = 0; round < 2000; ++round) {
        term::KeyDecoder d;
        std::string s;
        int n = len(rng);
        for (int i = 0; i < n; ++i)
            s += (byte(rng) & 1) ? special[byte(rng) % special.size()] : static_cast<char>(byte(rng));
        std::vector<PcKey> keys = d.feed(s);
        // The keys of the flush are not collected; it is called to bring the decoder back to its
        // start, which the next check requires whatever came before.
        d.flush();
        EXPECT_FALSE(d.pending());
        // Bounds the keys of the feed by the number of bytes plus one, so that a decoder giving
        // keys out of nothing is caught.
        EXPECT_LE(keys.size(), s.size() + 1);
        // Afterwards it decodes normally again.
        EXPECT_EQ(show(d.feed("\x1B[B")), "0:50") << "after round " << round;
    }
}

}  // namespace
