/*
 * Turns a terminal's byte stream into PC keys, one byte at a time, through a state machine. The
 * state lasts between calls of feed(), so an escape sequence or a UTF-8 character may be split
 * over several reads. byte() sends each byte on by state: ground() takes plain keys and opens
 * sequences, finish_csi() and finish_ss3() end them. A lone Esc looks just like the start of a
 * sequence, so it comes out only with the next byte or when the caller calls flush().
 */
#include "keydecode.h"

#include "cp437.h"
#include "keyboard.h"

namespace pc {

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr size_t MAX_PARAMS = 16;  // longer sequences are swallowed unread

// A key leaves here either as a character with scan code 0 or as character 0 with a scan code, not
// as both.
PcKey plain(uint8_t ascii) { return PcKey{ascii, 0}; }
PcKey extended(uint8_t scan) { return PcKey{0, scan}; }

// The key of a CSI ~ number (VT220, rxvt, the Linux console, screen).
uint8_t tilde_key(int number) {
    switch (number) {
        case 1: case 7: return scan::HOME;  // 1: VT220 Find, console, screen; 7: rxvt
        case 2: return scan::INS;
        case 3: return scan::DEL;
        case 4: case 8: return scan::END;   // 4: VT220 Select, console, screen; 8: rxvt
        case 5: return scan::PGUP;
        case 6: return scan::PGDN;
        case 11: return scan::F1;
        case 12: return scan::F2;
        case 13: return scan::F3;
        case 14: return scan::F4;
        case 15: return scan::F5;
        case 17: return scan::F6;
        case 18: return scan::F7;
        case 19: return scan::F8;
        case 20: return scan::F9;
        case 21: return scan::F10;
        case 23: return scan::F11;
        case 24: return scan::F12;
        default: return 0;
    }
}

// The key of a letter that ends a CSI or SS3 sequence, or 0.
uint8_t letter_key(uint8_t letter) {
    switch (letter) {
        case 'A': case 'a': return scan::UP;     // lower case: rxvt with Shift or Ctrl
        case 'B': case 'b': return scan::DOWN;
        case 'C': case 'c': return scan::RIGHT;
        case 'D': case 'd': return scan::LEFT;
        case 'H': return scan::HOME;
        case 'F': return scan::END;
        case 'P': return scan::F1;
        case 'Q': return scan::F2;
        case 'R': return scan::F3;
        case 'S': return scan::F4;
        default: return 0;
    }
}

// True when `params` is digits and semicolons only (no private marker or
// intermediate byte); `first` receives the first number (0 if none).
bool numeric_params(const std::string& params, int& first) {
    first = 0;
    bool in_first = true;
    for (char c : params) {
        if (c == ';') {
            in_first = false;
        } else if (c >= '0' && c <= '9') {
            // The bound lets 999 grow to 9999 at most and ignores further digits, so a long number
            // cannot overflow and matches no key.
            if (in_first && first < 1000) first = first * 10 + (c - '0');
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

uint8_t cp437_byte_for(char32_t c) {
    // Only the upper half is searched, so 'A' gives 0 just as a character outside the code page
    // does; U+00E9 gives 0x82.
    for (int b = 0x80; b < 0x100; ++b)
        if (CP437_UNICODE[b] == c) return static_cast<uint8_t>(b);
    return 0;
}

std::vector<PcKey> KeyDecoder::feed(std::string_view bytes) {
    std::vector<PcKey> out;
    feed(bytes, out);
    return out;
}

void KeyDecoder::feed(std::string_view bytes, std::vector<PcKey>& out) {
    for (char c : bytes) byte(static_cast<uint8_t>(c), out);
}

std::vector<PcKey> KeyDecoder::flush() {
    std::vector<PcKey> out;
    flush(out);
    return out;
}

void KeyDecoder::flush(std::vector<PcKey>& out) {
    switch (state_) {
        case State::Esc:
            out.push_back(plain(ESC));
            break;
        case State::Csi:
        case State::Ss3:
            // Esc followed by '[' or 'O' and nothing more counts as two typed keys. Once
            // parameters have begun, the unfinished sequence is dropped whole.
            if (params_.empty() && !overlong_) {
                out.push_back(plain(ESC));
                out.push_back(plain(state_ == State::Csi ? '[' : 'O'));
            }
            break;
        default:
            break;
    }
    state_ = State::Ground;
}

void KeyDecoder::byte(uint8_t b, std::vector<PcKey>& out) {
    switch (state_) {
        case State::Ground:
            ground(b, out);
            return;

        case State::Esc:
            if (b == '[' || b == 'O') {
                state_ = b == '[' ? State::Csi : State::Ss3;
                params_.clear();
                overlong_ = false;
                return;
            }
            // Esc followed by anything else was a key of its own.
            out.push_back(plain(ESC));
            // Reset before ground() runs, since that may set a new state: of two Esc bytes the
            // first comes out and the second waits.
            state_ = State::Ground;
            ground(b, out);
            return;

        case State::Csi:
            if (b == '[' && params_.empty() && !overlong_) {
                state_ = State::CsiBracket;
                return;
            }
            // rxvt ends modified editing keys with '$' (ESC [ 2 $).
            if (b == '$' && !params_.empty()) {
                // Taken before the range test below, which would store '$' (0x24) as a parameter
                // and go on waiting for a final byte.
                finish_csi(b, out);
                return;
            }
            if (b >= 0x20 && b <= 0x3F) {
                // Bytes past the limit still belong to the sequence: they are consumed here, and
                // overlong_ makes finish_csi() give no key, so the tail does not come out as typed
                // text.
                if (params_.size() < MAX_PARAMS) params_.push_back(static_cast<char>(b));
                else overlong_ = true;
                return;
            }
            if (b >= 0x40 && b <= 0x7E) {
                finish_csi(b, out);
                return;
            }
            // A control or 8-bit byte breaks the sequence off; it counts anew.
            state_ = State::Ground;
            ground(b, out);
            return;

        case State::CsiBracket:
            state_ = State::Ground;
            // The Linux console's F1 to F5. The sum needs their scan codes to be consecutive: 'C'
            // gives F1 + 2, which is F3. Other printable bytes are swallowed.
            if (b >= 'A' && b <= 'E') {
                out.push_back(extended(static_cast<uint8_t>(scan::F1 + (b - 'A'))));
            } else if (b < 0x20 || b > 0x7E) {
                ground(b, out);
            }
            return;

        case State::Ss3:
            if ((b >= '0' && b <= '9') || b == ';') {
                // finish_ss3() does not read these digits; they are collected so that they are not
                // taken as typed. ESC O 5 P is F1, as ESC O P is.
                if (params_.size() < MAX_PARAMS) params_.push_back(static_cast<char>(b));
                else overlong_ = true;
                return;
            }
            if (b >= 0x40 && b <= 0x7E) {
                finish_ss3(b, out);
                return;
            }
            state_ = State::Ground;
            ground(b, out);
            return;

        case State::Utf8:
            if (b >= 0x80 && b <= 0xBF) {
                code_point_ = (code_point_ << 6) | (b & 0x3F);
                if (--utf8_left_ > 0) return;
                state_ = State::Ground;
                char32_t c = code_point_;
                // A character must use the shortest form: E0 80 AF would yield U+002F from three
                // bytes and is dropped, as are surrogates and values above U+10FFFF.
                bool shortest = (utf8_len_ == 2 && c >= 0x80) || (utf8_len_ == 3 && c >= 0x800) ||
                                (utf8_len_ == 4 && c >= 0x10000);
                if (!shortest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return;
                if (uint8_t pc_byte = cp437_byte_for(c)) out.push_back(plain(pc_byte));
                return;
            }
            // A broken character is dropped; the byte that broke it counts.
            state_ = State::Ground;
            ground(b, out);
            return;
    }
}

void KeyDecoder::ground(uint8_t b, std::vector<PcKey>& out) {
    if (b == ESC) {
        state_ = State::Esc;
    } else if (b == '\r' || b == '\n') {
        out.push_back(plain(13));
    } else if (b == 0x7F || b == 0x08) {
        out.push_back(plain(8));
    } else if (b == 0x00) {
        out.push_back(extended(0x03));  // Ctrl-@: the PC gives 0, 3
    } else if (b < 0x80) {
        out.push_back(plain(b));
    } else if (b >= 0xC2 && b <= 0xF4) {
        utf8_len_ = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        utf8_left_ = utf8_len_ - 1;
        // The mask keeps the lead byte's payload bits. For C3 A9 the length is 2, the mask 0x1F
        // and the start value 3; the next byte makes it 3 << 6 | 0x29 = 0xE9.
        code_point_ = b & (0x7F >> utf8_len_);
        state_ = State::Utf8;
    }
    // Other bytes (stray continuation bytes, C0/C1 leads) are not characters.
}

void KeyDecoder::finish_csi(uint8_t final_byte, std::vector<PcKey>& out) {
    state_ = State::Ground;
    int number = 0;
    // A private marker such as '?' or an intermediate byte makes the sequence one that is not a
    // key, and it ends without output.
    if (overlong_ || !numeric_params(params_, number)) return;
    uint8_t key = 0;
    // rxvt marks modifiers by the final byte instead of a parameter. Either way the modifier is
    // lost: ESC [ 3 ^ and ESC [ 3 ; 5 ~ both give DEL.
    if (final_byte == '~' || final_byte == '^' || final_byte == '$' || final_byte == '@') {
        key = tilde_key(number);
    } else if (final_byte == 'Z') {
        key = 0x0F;  // Shift-Tab
    } else {
        key = letter_key(final_byte);
    }
    if (key) out.push_back(extended(key));
}

void KeyDecoder::finish_ss3(uint8_t final_byte, std::vector<PcKey>& out) {
    state_ = State::Ground;
    if (overlong_) return;
    // Keypad in application mode.
    if (final_byte == 'M') {
        out.push_back(plain(13));
        return;
    }
    if (final_byte >= 'j' && final_byte <= 'y') {
        // The letter's distance from 'j' picks the character: 'j' gives '*', 'p' (6) gives '0' and
        // 'y' (15) gives '9'.
        out.push_back(plain(static_cast<uint8_t>("*+,-./0123456789"[final_byte - 'j'])));
        return;
    }
    if (final_byte == 'X') {
        out.push_back(plain('='));
        return;
    }
    if (uint8_t key = letter_key(final_byte)) out.push_back(extended(key));
}

}  // namespace pc
