#include "keydecode.h"

#include "pc/cp437.h"
#include "pc/keyboard.h"

namespace term {

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr size_t MAX_PARAMS = 16;  // longer sequences are swallowed unread

pc::PcKey plain(uint8_t ascii) { return pc::PcKey{ascii, 0}; }
pc::PcKey extended(uint8_t scan) { return pc::PcKey{0, scan}; }

// The key of a CSI ~ number (VT220, rxvt, the Linux console, screen).
uint8_t tilde_key(int number) {
    switch (number) {
        case 1: case 7: return pc::scan::HOME;  // 1: VT220 Find, console, screen; 7: rxvt
        case 2: return pc::scan::INS;
        case 3: return pc::scan::DEL;
        case 4: case 8: return pc::scan::END;   // 4: VT220 Select, console, screen; 8: rxvt
        case 5: return pc::scan::PGUP;
        case 6: return pc::scan::PGDN;
        case 11: return pc::scan::F1;
        case 12: return pc::scan::F2;
        case 13: return pc::scan::F3;
        case 14: return pc::scan::F4;
        case 15: return pc::scan::F5;
        case 17: return pc::scan::F6;
        case 18: return pc::scan::F7;
        case 19: return pc::scan::F8;
        case 20: return pc::scan::F9;
        case 21: return pc::scan::F10;
        case 23: return pc::scan::F11;
        case 24: return pc::scan::F12;
        default: return 0;
    }
}

// The key of a letter that ends a CSI or SS3 sequence, or 0.
uint8_t letter_key(uint8_t letter) {
    switch (letter) {
        case 'A': case 'a': return pc::scan::UP;     // lower case: rxvt with Shift or Ctrl
        case 'B': case 'b': return pc::scan::DOWN;
        case 'C': case 'c': return pc::scan::RIGHT;
        case 'D': case 'd': return pc::scan::LEFT;
        case 'H': return pc::scan::HOME;
        case 'F': return pc::scan::END;
        case 'E': return pc::scan::KEYPAD5;          // keypad 5 without NumLock: xterm,
        case 'G': return pc::scan::KEYPAD5;          // the Linux console
        case 'P': return pc::scan::F1;
        case 'Q': return pc::scan::F2;
        case 'R': return pc::scan::F3;
        case 'S': return pc::scan::F4;
        default: return 0;
    }
}

// The keypad in application mode (SS3 and a lower-case letter): its
// editing and cursor keys, which the PC keyboard gives as extended keys,
// and its operators, which are characters. True when `final_byte` is one.
bool keypad_key(uint8_t final_byte, pc::PcKey& key) {
    switch (final_byte) {
        case 'p': key = extended(pc::scan::INS); return true;    // 0
        case 'q': key = extended(pc::scan::END); return true;    // 1
        case 'r': key = extended(pc::scan::DOWN); return true;   // 2
        case 's': key = extended(pc::scan::PGDN); return true;   // 3
        case 't': key = extended(pc::scan::LEFT); return true;   // 4
        case 'u': key = extended(pc::scan::KEYPAD5); return true;
        case 'v': key = extended(pc::scan::RIGHT); return true;  // 6
        case 'w': key = extended(pc::scan::HOME); return true;   // 7
        case 'x': key = extended(pc::scan::UP); return true;     // 8
        case 'y': key = extended(pc::scan::PGUP); return true;   // 9
        case 'n': key = extended(pc::scan::DEL); return true;    // .
        case 'j': key = plain('*'); return true;
        case 'k': key = plain('+'); return true;
        case 'l': key = plain(','); return true;
        case 'm': key = plain('-'); return true;
        case 'o': key = plain('/'); return true;
        case 'X': key = plain('='); return true;
        case 'M': key = plain(13); return true;  // keypad Enter
        case 'I': key = plain(9); return true;   // keypad Tab
        default: return false;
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
            if (in_first && first < 1000) first = first * 10 + (c - '0');
        } else {
            return false;
        }
    }
    return true;
}

// The PC key (scan code set 1 numbering, US layout) each printable ASCII
// character is typed on, from 0x21 to 0x7E; Alt gives 0 and this code,
// except on the digit row, whose Alt codes are 0x78-0x83.
constexpr uint8_t KEY_OF_CHAR[0x7F - 0x21] = {
    0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  // ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34,  // ( ) * + , - .
    0x35,                                      // /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,  // 0 1 2 3 4 5 6
    0x08, 0x09, 0x0A,                          // 7 8 9
    0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,  // : ; < = > ? @
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31,  // H I J K L M N
    0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16,  // O P Q R S T U
    0x2F, 0x11, 0x2D, 0x15, 0x2C,              // V W X Y Z
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,        // [ \ ] ^ _ `
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31,  // h i j k l m n
    0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16,  // o p q r s t u
    0x2F, 0x11, 0x2D, 0x15, 0x2C,              // v w x y z
    0x1A, 0x2B, 0x1B, 0x29,                    // { | } ~
};

}  // namespace

bool alt_key_for(uint8_t c, pc::PcKey& key) {
    if (c == ' ') {
        key = plain(' ');  // the PC's Alt+Space is the space character
        return true;
    }
    if (c < 0x21 || c > 0x7E) return false;
    uint8_t k = KEY_OF_CHAR[c - 0x21];
    // Keys 1 ... 0, - and = (0x02-0x0D) have their Alt codes at 0x78-0x83.
    if (k >= 0x02 && k <= 0x0D) k = static_cast<uint8_t>(k - 0x02 + 0x78);
    key = extended(k);
    return true;
}

int esc_delay_ms(const char* escdelay) {
    if (!escdelay || !*escdelay) return ESC_DELAY_DEFAULT_MS;
    long ms = 0;
    for (const char* p = escdelay; *p; ++p) {
        if (*p < '0' || *p > '9') return ESC_DELAY_DEFAULT_MS;
        if (ms <= ESC_DELAY_MAX_MS) ms = ms * 10 + (*p - '0');
    }
    return ms > ESC_DELAY_MAX_MS ? ESC_DELAY_MAX_MS : static_cast<int>(ms);
}

std::vector<pc::PcKey> KeyDecoder::feed(std::string_view bytes) {
    std::vector<pc::PcKey> out;
    feed(bytes, out);
    return out;
}

void KeyDecoder::feed(std::string_view bytes, std::vector<pc::PcKey>& out) {
    for (char c : bytes) byte(static_cast<uint8_t>(c), out);
}

std::vector<pc::PcKey> KeyDecoder::flush() {
    std::vector<pc::PcKey> out;
    flush(out);
    return out;
}

void KeyDecoder::flush(std::vector<pc::PcKey>& out) {
    pc::PcKey key{};
    switch (state_) {
        case State::Esc:
            out.push_back(alt_ ? extended(pc::scan::ALT_ESC) : plain(ESC));
            break;
        case State::Csi:
        case State::Ss3:
            // Esc and one more character: Alt with that character.
            if (params_.empty() && !overlong_ && alt_key_for(state_ == State::Csi ? '[' : 'O', key))
                out.push_back(key);
            break;
        default:
            break;
    }
    state_ = State::Ground;
    alt_ = false;
}

void KeyDecoder::byte(uint8_t b, std::vector<pc::PcKey>& out) {
    switch (state_) {
        case State::Ground:
            ground(b, out);
            return;

        case State::Esc:
            after_esc(b, out);
            return;

        case State::Csi:
            if (b == '[' && params_.empty() && !overlong_) {
                state_ = State::CsiBracket;
                return;
            }
            // rxvt ends modified editing keys with '$' (ESC [ 2 $).
            if (b == '$' && !params_.empty()) {
                finish_csi(b, out);
                return;
            }
            if (b >= 0x20 && b <= 0x3F) {
                if (params_.size() < MAX_PARAMS) params_.push_back(static_cast<char>(b));
                else overlong_ = true;
                return;
            }
            if (b >= 0x40 && b <= 0x7E) {
                finish_csi(b, out);
                return;
            }
            break_off(b, out);
            return;

        case State::CsiBracket:
            state_ = State::Ground;
            alt_ = false;
            if (b >= 'A' && b <= 'E') {
                out.push_back(extended(static_cast<uint8_t>(pc::scan::F1 + (b - 'A'))));
            } else if (b < 0x20 || b > 0x7E) {
                ground(b, out);
            }
            return;

        case State::Ss3:
            if ((b >= '0' && b <= '9') || b == ';') {
                if (params_.size() < MAX_PARAMS) params_.push_back(static_cast<char>(b));
                else overlong_ = true;
                return;
            }
            if (b >= 0x40 && b <= 0x7E) {
                finish_ss3(b, out);
                return;
            }
            break_off(b, out);
            return;

        case State::Utf8:
            if (b >= 0x80 && b <= 0xBF) {
                code_point_ = (code_point_ << 6) | (b & 0x3F);
                if (--utf8_left_ > 0) return;
                state_ = State::Ground;
                char32_t c = code_point_;
                bool shortest = (utf8_len_ == 2 && c >= 0x80) || (utf8_len_ == 3 && c >= 0x800) ||
                                (utf8_len_ == 4 && c >= 0x10000);
                bool with_alt = alt_;
                alt_ = false;
                if (with_alt || !shortest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return;
                if (std::optional<uint8_t> pc_byte = pc::cp437_byte_for(c)) out.push_back(plain(*pc_byte));
                return;
            }
            // A broken character is dropped; the byte that broke it counts.
            state_ = State::Ground;
            alt_ = false;
            ground(b, out);
            return;
    }
}

void KeyDecoder::ground(uint8_t b, std::vector<pc::PcKey>& out) {
    if (b == ESC) {
        state_ = State::Esc;
        alt_ = false;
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
        code_point_ = b & (0x7F >> utf8_len_);
        state_ = State::Utf8;
    }
    // Other bytes (stray continuation bytes, C0/C1 leads) are not characters.
}

// The byte after a held Esc (`alt_`: after a second one): the start of a
// sequence, or the key that Esc gives Alt to.
void KeyDecoder::after_esc(uint8_t b, std::vector<pc::PcKey>& out) {
    if (b == '[' || b == 'O') {
        start_sequence(b == '[' ? State::Csi : State::Ss3);
        return;
    }
    if (alt_) {
        // Esc Esc and no sequence after them: Alt+Esc; this byte counts anew.
        out.push_back(extended(pc::scan::ALT_ESC));
        state_ = State::Ground;
        alt_ = false;
        ground(b, out);
        return;
    }
    if (b == ESC) {
        alt_ = true;  // the second Esc is held with Alt
        return;
    }
    state_ = State::Ground;
    pc::PcKey key{};
    if (b == '\r' || b == '\n') {
        out.push_back(extended(pc::scan::ALT_ENTER));
    } else if (b == 0x7F || b == 0x08) {
        out.push_back(extended(pc::scan::ALT_BACKSPACE));
    } else if (b == '\t') {
        out.push_back(extended(pc::scan::ALT_TAB));
    } else if (alt_key_for(b, key)) {
        out.push_back(key);
    } else if (b >= 0xC2 && b <= 0xF4) {
        alt_ = true;  // a character outside ASCII: read it, then drop it
        ground(b, out);
    } else {
        // Any other control byte (Ctrl-C among them) is a key of its own,
        // and so was the Esc.
        out.push_back(plain(ESC));
        ground(b, out);
    }
}

void KeyDecoder::start_sequence(State s) {
    state_ = s;
    params_.clear();
    overlong_ = false;
}

// A control or 8-bit byte inside a CSI or SS3 sequence breaks it off and
// counts anew; Esc with only '[' or 'O' was Alt with that character.
void KeyDecoder::break_off(uint8_t b, std::vector<pc::PcKey>& out) {
    pc::PcKey key{};
    if (params_.empty() && !overlong_ && alt_key_for(state_ == State::Csi ? '[' : 'O', key))
        out.push_back(key);
    state_ = State::Ground;
    alt_ = false;
    ground(b, out);
}

void KeyDecoder::finish_csi(uint8_t final_byte, std::vector<pc::PcKey>& out) {
    state_ = State::Ground;
    alt_ = false;  // Alt with a cursor or function key: the plain key
    int number = 0;
    if (overlong_ || !numeric_params(params_, number)) return;
    uint8_t key = 0;
    if (final_byte == '~' || final_byte == '^' || final_byte == '$' || final_byte == '@') {
        key = tilde_key(number);
    } else if (final_byte == 'Z') {
        key = 0x0F;  // Shift-Tab
    } else {
        key = letter_key(final_byte);
    }
    if (key) out.push_back(extended(key));
}

void KeyDecoder::finish_ss3(uint8_t final_byte, std::vector<pc::PcKey>& out) {
    state_ = State::Ground;
    alt_ = false;
    if (overlong_) return;
    pc::PcKey key{};
    if (keypad_key(final_byte, key)) {
        out.push_back(key);
    } else if (uint8_t scan_code = letter_key(final_byte)) {
        out.push_back(extended(scan_code));
    }
}

}  // namespace term
