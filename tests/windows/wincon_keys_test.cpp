// Console key events as PC keys.
#include "wincon/wincon_keys.h"

#include <gtest/gtest.h>

namespace {

using namespace pc;
using namespace wincon;

// One table row: a console event to pass to pc_key, whether a key should come of it, and which
// one. The text names the row in failure messages.
struct Case {
    const char* what;
    // Filled in the order key down, virtual key, scan code, character, control key state.
    KeyEvent event;
    // When false, the row's key is left empty and is not compared.
    bool gives;
    // ASCII first, then scan code. An ASCII of 0 marks a key known by its scan code alone, such as
    // F1 as {0, 0x3B}.
    PcKey key;
};

// The returned scan code is not always the event's own: F1 is 0x3B plain but 0x54 with Shift, F11
// turns from 0x57 into 0x85, and Alt-1 from 0x02 into 0x78. Alt also drops the character, except
// for Space.
TEST(ConsoleKeys, EventsGiveThePcKeys) {
    // The close pairs of rows mark the edges. AltGr arrives as right Alt plus left Ctrl and must
    // keep its character, so it gives '@' where Alt-Q gives 0. A key release gives nothing, except
    // an Alt release carrying a character, which is how a code typed on the keypad arrives. A
    // character outside code page 437, such as the euro, gives no key.
    const Case cases[] = {
        {"a", {true, 'A', 0x1E, L'a', 0}, true, {'a', 0x1E}},
        {"A", {true, 'A', 0x1E, L'A', SHIFT}, true, {'A', 0x1E}},
        {"Enter", {true, 0x0D, 0x1C, L'\r', 0}, true, {13, 0x1C}},
        {"Esc", {true, 0x1B, 0x01, 0x1B, 0}, true, {27, 0x01}},
        {"Esc without its character (Wine)", {true, 0x1B, 0x01, 0, 0}, true, {27, 0x01}},
        {"Enter without its character", {true, 0x0D, 0x1C, 0, 0}, true, {13, 0x1C}},
        {"e acute typed through a terminal (no key)", {true, 0, 0, L'\u00E9', 0}, true, {0x82, 0}},
        {"Home through a terminal (not enhanced)", {true, 0x24, 0x47, 0, 0}, true, {0, 0x47}},
        {"Backspace", {true, 0x08, 0x0E, 0x08, 0}, true, {8, 0x0E}},
        {"Tab", {true, 0x09, 0x0F, L'\t', 0}, true, {9, 0x0F}},
        {"Ctrl-C", {true, 'C', 0x2E, 3, LEFT_CTRL}, true, {3, 0x2E}},
        {"Ctrl-Z", {true, 'Z', 0x2C, 26, RIGHT_CTRL}, true, {26, 0x2C}},
        {"F1", {true, 0x70, 0x3B, 0, 0}, true, {0, 0x3B}},
        {"F10", {true, 0x79, 0x44, 0, 0}, true, {0, 0x44}},
        {"F11", {true, 0x7A, 0x57, 0, 0}, true, {0, 0x85}},
        {"F12", {true, 0x7B, 0x58, 0, 0}, true, {0, 0x86}},
        {"Shift-F1", {true, 0x70, 0x3B, 0, SHIFT}, true, {0, 0x54}},
        {"Ctrl-F2", {true, 0x71, 0x3C, 0, LEFT_CTRL}, true, {0, 0x5F}},
        {"Alt-F10", {true, 0x79, 0x44, 0, LEFT_ALT}, true, {0, 0x71}},
        {"grey Home", {true, 0x24, 0x47, 0, ENHANCED}, true, {0, 0x47}},
        {"grey End", {true, 0x23, 0x4F, 0, ENHANCED}, true, {0, 0x4F}},
        {"Up", {true, 0x26, 0x48, 0, ENHANCED}, true, {0, 0x48}},
        {"keypad Down", {true, 0x28, 0x50, 0, 0}, true, {0, 0x50}},
        {"PgUp", {true, 0x21, 0x49, 0, ENHANCED}, true, {0, 0x49}},
        {"PgDn", {true, 0x22, 0x51, 0, ENHANCED}, true, {0, 0x51}},
        {"Ins", {true, 0x2D, 0x52, 0, ENHANCED}, true, {0, 0x52}},
        {"Del", {true, 0x2E, 0x53, 0, ENHANCED}, true, {0, 0x53}},
        {"keypad 5", {true, 0x0C, 0x4C, 0, 0}, true, {0, 0x4C}},
        {"keypad 7 with NumLock", {true, 0x67, 0x47, L'7', 0}, true, {'7', 0x47}},
        {"keypad minus", {true, 0x6D, 0x4A, L'-', 0}, true, {'-', 0x4A}},
        {"Alt-Q", {true, 'Q', 0x10, L'q', LEFT_ALT}, true, {0, 0x10}},
        {"Alt-1", {true, '1', 0x02, L'1', LEFT_ALT}, true, {0, 0x78}},
        {"Alt-=", {true, 0xBB, 0x0D, L'=', RIGHT_ALT}, true, {0, 0x83}},
        {"Alt-Enter", {true, 0x0D, 0x1C, L'\r', LEFT_ALT}, true, {0, 0x1C}},
        {"Alt-Esc", {true, 0x1B, 0x01, 0x1B, LEFT_ALT}, true, {0, 0x01}},
        {"Alt-Tab", {true, 0x09, 0x0F, L'\t', LEFT_ALT}, true, {0, 0xA5}},
        {"Alt-Space", {true, 0x20, 0x39, L' ', LEFT_ALT}, true, {' ', 0x39}},
        {"AltGr-@", {true, 'Q', 0x10, L'@', RIGHT_ALT | LEFT_CTRL}, true, {'@', 0x10}},
        {"e acute", {true, 0, 0x03, L'\u00E9', 0}, true, {0x82, 0x03}},
        {"pound", {true, 0, 0x04, L'\u00A3', 0}, true, {0x9C, 0x04}},
        {"Alt+keypad code", {false, 0x12, 0x38, L'\u00E9', 0}, true, {0x82, 0}},
        {"euro: not in code page 437", {true, 'E', 0x12, L'\u20AC', RIGHT_ALT | LEFT_CTRL}, false, {}},
        {"release", {false, 'A', 0x1E, L'a', 0}, false, {}},
        {"Shift alone", {true, 0x10, 0x2A, 0, SHIFT}, false, {}},
        {"Ctrl alone", {true, 0x11, 0x1D, 0, LEFT_CTRL}, false, {}},
        {"Alt alone", {true, 0x12, 0x38, 0, LEFT_ALT}, false, {}},
        {"Alt released plainly", {false, 0x12, 0x38, 0, 0}, false, {}},
        {"CapsLock", {true, 0x14, 0x3A, 0, 0}, false, {}},
        {"Ctrl-2", {true, '2', 0x03, 0, LEFT_CTRL}, true, {0, 0x03}},
    };
    for (const Case& c : cases) {
        // No row expects 0xEE in either field, so a pc_key that returns true without filling both
        // fields fails the comparisons below.
        PcKey key{0xEE, 0xEE};
        bool gives = pc_key(c.event, key);
        // EXPECT rather than ASSERT lets the loop go on, so one run reports every failing row.
        EXPECT_EQ(gives, c.gives) << c.what;
        // Both must be true: after a wrong result the key means nothing, and comparing it would
        // only add noise to the failure already reported.
        if (gives && c.gives) {
            EXPECT_EQ(key.ascii, c.key.ascii) << c.what;
            EXPECT_EQ(key.scan, c.key.scan) << c.what;
        }
    }
}

}  // namespace
