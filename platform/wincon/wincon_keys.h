// Console key events as PC keys: the pure part of the console display's
// keyboard.
//
// A key event's virtual scan code is the PC's scan code (set 1) and its
// character the ASCII code, so an ordinary key is its character, and a key
// without one (a function, cursor or editing key) is 0 and its scan code,
// as the BIOS gives it: F1-F10 0x3B-0x44, F11 0x85, F12 0x86, with Shift
// 0x54-0x5D, Ctrl 0x5E-0x67 and Alt 0x68-0x71 for F1-F10. Ctrl-C is key 3
// (the console's processed input is off). Alt with a key gives 0 and the
// key's scan code, the digit row at 0x78-0x83, Alt+Tab 0xA5, Alt+Space the
// space; AltGr (Ctrl with Alt) gives the character it types. A character
// outside code page 437 has no PC key and is dropped; modifier keys alone
// give nothing.
#pragma once

#include <cstdint>

#include "pc/backend.h"

namespace wincon {

// The part of a console KEY_EVENT_RECORD that decides the key.
struct KeyEvent {
    bool down;
    uint16_t virtual_key;   // VK_ code
    uint16_t scan;          // virtual scan code
    wchar_t ch;             // UTF-16 character, 0 for none
    uint32_t modifiers;     // dwControlKeyState
};

// The control key state bits (the console's own values).
inline constexpr uint32_t RIGHT_ALT = 0x0001, LEFT_ALT = 0x0002, RIGHT_CTRL = 0x0004,
                          LEFT_CTRL = 0x0008, SHIFT = 0x0010, ENHANCED = 0x0100;

// The PC key of one event; false when it gives none (a release, a modifier
// alone, a character outside code page 437). A release of Alt that carries
// a character (a code typed on the keypad with Alt held) gives that
// character.
bool pc_key(const KeyEvent& event, pc::PcKey& key);

}  // namespace wincon
