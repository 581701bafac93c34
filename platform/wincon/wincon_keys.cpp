#include "wincon_keys.h"

#include "pc/cp437.h"

namespace wincon {

namespace {

// Virtual key codes used here (winuser.h values, so this part needs no
// Windows header).
constexpr uint16_t VK_BACK = 0x08, VK_RETURN = 0x0D, VK_ESCAPE = 0x1B, VK_TAB = 0x09, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12,
                   VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_SPACE = 0x20, VK_F1 = 0x70, VK_F10 = 0x79, VK_F11 = 0x7A,
                   VK_F12 = 0x7B, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91, VK_LWIN = 0x5B,
                   VK_RWIN = 0x5C, VK_APPS = 0x5D;

// Scan codes of the keys without a character that the PC delivers as 0 and
// the scan code (the keypad's and the grey keys alike).
bool extended_scan(uint16_t scan) {
    return (scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4E) || scan == 0x4C;
}

bool modifier_only(uint16_t vk) {
    return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_CAPITAL ||
           vk == VK_NUMLOCK || vk == VK_SCROLL || vk == VK_LWIN || vk == VK_RWIN ||
           vk == VK_APPS || vk == VK_PAUSE || (vk >= 0xA0 && vk <= 0xA5);
}

pc::PcKey extended(uint8_t scan) { return pc::PcKey{0, scan}; }

// The character of Esc, Enter, Backspace and Tab; 0 for other keys.
uint8_t control_character(uint16_t vk) {
    switch (vk) {
        case VK_ESCAPE: return 27;
        case VK_RETURN: return 13;
        case VK_BACK: return 8;
        case VK_TAB: return 9;
        default: return 0;
    }
}

// A UTF-16 character as a code page 437 byte; false outside the code page.
bool cp437_byte(wchar_t ch, uint8_t& byte) {
    if (ch > 0 && ch < 0x80) {
        byte = static_cast<uint8_t>(ch);
        return true;
    }
    for (int b = 0x80; b < 256; ++b)
        if (CP437_UNICODE[b] == static_cast<char32_t>(ch)) {
            byte = static_cast<uint8_t>(b);
            return true;
        }
    return false;
}

bool function_key(const KeyEvent& e, bool alt, bool ctrl, bool shift, pc::PcKey& key) {
    if (e.virtual_key == VK_F11 || e.virtual_key == VK_F12) {
        key = extended(e.virtual_key == VK_F11 ? 0x85 : 0x86);
        return true;
    }
    if (e.virtual_key < VK_F1 || e.virtual_key > VK_F10) return false;
    int n = e.virtual_key - VK_F1;
    uint8_t base = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B;
    key = extended(static_cast<uint8_t>(base + n));
    return true;
}

// Alt with a key: 0 and the PC's Alt code of the key.
bool alt_key(const KeyEvent& e, pc::PcKey& key) {
    if (e.virtual_key == VK_SPACE) {
        key = pc::PcKey{' ', 0x39};
        return true;
    }
    if (e.virtual_key == VK_TAB) {
        key = extended(0xA5);
        return true;
    }
    uint16_t s = e.scan;
    if (s == 0 || s > 0x58) return false;
    if (s >= 0x02 && s <= 0x0D) s = static_cast<uint16_t>(s - 0x02 + 0x78);
    key = extended(static_cast<uint8_t>(s));
    return true;
}

}  // namespace

bool pc_key(const KeyEvent& e, pc::PcKey& key) {
    const bool alt = e.modifiers & (LEFT_ALT | RIGHT_ALT);
    const bool ctrl = e.modifiers & (LEFT_CTRL | RIGHT_CTRL);
    const bool shift = e.modifiers & SHIFT;
    uint8_t byte = 0;
    if (!e.down) {
        // Alt and a code on the keypad: the character comes with Alt's release.
        if (e.virtual_key == VK_MENU && e.ch != 0 && cp437_byte(e.ch, byte)) {
            key = pc::PcKey{byte, 0};
            return true;
        }
        return false;
    }
    if (modifier_only(e.virtual_key)) return false;
    if (function_key(e, alt, ctrl, shift, key)) return true;
    const uint8_t scan = static_cast<uint8_t>(e.scan);
    if (extended_scan(e.scan) && (e.ch == 0 || (e.modifiers & ENHANCED))) {
        key = extended(scan);
        return true;
    }
    // Alt without Ctrl (Ctrl with Alt is AltGr, which types characters).
    if (alt && !ctrl) return alt_key(e, key);
    if (e.ch == 0) {
        // Keys whose character some consoles leave out (Wine's gives Esc
        // without one).
        if (uint8_t ascii = control_character(e.virtual_key)) {
            key = pc::PcKey{ascii, scan};
            return true;
        }
        // Ctrl-2 and Ctrl-@ give the PC's NUL key (0, 3).
        if (ctrl && (e.virtual_key == '2' || e.scan == 0x03)) {
            key = extended(0x03);
            return true;
        }
        return false;
    }
    if (!cp437_byte(e.ch, byte)) return false;
    key = pc::PcKey{byte, scan};
    return true;
}

}  // namespace wincon
