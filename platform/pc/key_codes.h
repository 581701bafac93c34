// The PC keyboard's codes: a keystroke as the keyboard buffer holds it, and
// the scan codes of the extended keys.
#pragma once

#include <cstdint>

namespace pc {

// One keystroke as the PC keyboard buffer holds it: the character code, or
// 0 and the scan code for an extended key.
struct PcKey {
    uint8_t ascii;
    uint8_t scan;
};

// PC scan codes of the extended keys the terminals deliver.
namespace scan {
inline constexpr uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40,
                         F7 = 0x41, F8 = 0x42, F9 = 0x43, F10 = 0x44, F11 = 0x85, F12 = 0x86;
inline constexpr uint8_t HOME = 0x47, UP = 0x48, PGUP = 0x49, LEFT = 0x4B, RIGHT = 0x4D,
                         END = 0x4F, DOWN = 0x50, PGDN = 0x51, INS = 0x52, DEL = 0x53;
// The keypad's 5 without NumLock, as the enhanced keyboard reports it.
inline constexpr uint8_t KEYPAD5 = 0x4C;
// Alt with the keys that have no character of their own to show it; Alt
// with letters, digits and punctuation gives the scan code of their key.
inline constexpr uint8_t ALT_ESC = 0x01, ALT_BACKSPACE = 0x0E, ALT_ENTER = 0x1C, ALT_TAB = 0xA5;
}  // namespace scan

}  // namespace pc
