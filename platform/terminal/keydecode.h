// Terminal input to PC keys: a pure decoder from the bytes a terminal sends
// to the keystrokes a PC keyboard would give.
//
// Understood: the cursor, editing and function keys as xterm, VT220, rxvt,
// the Linux console, tmux and screen send them (CSI and SS3 forms, CSI ~
// numbers, the console's ESC [ [ A..E for F1-F5, the keypad's SS3 forms in
// application mode); a modified key (ESC [ 1 ; 5 A) counts as the plain key.
// Enter (CR or LF) is 13, Backspace (DEL or BS) is 8, other control bytes
// are themselves (Ctrl-C 3, Ctrl-Z 26). UTF-8 characters that code page 437
// has become their byte; others are dropped. An unknown escape sequence is
// swallowed whole.
//
// Alt: terminals send Alt+key as Esc followed by the key's own bytes. Esc
// followed by a character is that key with Alt, as the PC's enhanced
// keyboard gives it: 0, then the Alt scan code of the key the character is
// on (US layout, Shift ignored: Alt+q and Alt+Q are 0, 0x10). Alt+Space is
// a space, Alt+Enter 0 0x1C, Alt+Backspace 0 0x0E, Alt+Tab 0 0xA5, Esc Esc
// is Alt+Esc (0, 0x01). Esc before a cursor, editing or function key is a
// modifier like any other: the plain key. Esc before another control byte
// (Ctrl-C among them) is the Esc key, and the control byte counts on its
// own. Alt with a character outside ASCII has no PC code and is dropped.
//
// Esc cannot be told from the start of a sequence, nor a sequence from one
// still arriving, until more bytes come; what is incomplete is held, and the
// caller calls flush() when nothing more came within the Esc delay
// (esc_delay_ms) after the last byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/backend.h"

namespace term {

// The Esc delay when ESCDELAY is unset or unusable, and its upper bound.
inline constexpr int ESC_DELAY_DEFAULT_MS = 50;
inline constexpr int ESC_DELAY_MAX_MS = 1000;

// The Esc delay for an ESCDELAY value (milliseconds, as curses programs take
// it): a decimal number from 0; larger than ESC_DELAY_MAX_MS counts as that;
// null, empty, negative or not a number gives ESC_DELAY_DEFAULT_MS.
int esc_delay_ms(const char* escdelay);

class KeyDecoder {
public:
    // Decodes `bytes`, appending each completed key to `out`.
    void feed(std::string_view bytes, std::vector<pc::PcKey>& out);
    std::vector<pc::PcKey> feed(std::string_view bytes);

    // True while an incomplete sequence (a lone Esc among them) is held.
    bool pending() const { return state_ != State::Ground; }

    // Nothing more came in time: a held Esc is key 27 (Esc Esc: Alt+Esc);
    // Esc with just '[' or 'O' after it is Alt+[ or Alt+O; any longer
    // partial sequence and a partial UTF-8 character are dropped.
    void flush(std::vector<pc::PcKey>& out);
    std::vector<pc::PcKey> flush();

private:
    enum class State : uint8_t { Ground, Esc, Csi, CsiBracket, Ss3, Utf8 };

    void byte(uint8_t b, std::vector<pc::PcKey>& out);
    void ground(uint8_t b, std::vector<pc::PcKey>& out);
    void after_esc(uint8_t b, std::vector<pc::PcKey>& out);
    void start_sequence(State s);
    void break_off(uint8_t b, std::vector<pc::PcKey>& out);
    void finish_csi(uint8_t final_byte, std::vector<pc::PcKey>& out);
    void finish_ss3(uint8_t final_byte, std::vector<pc::PcKey>& out);

    State state_ = State::Ground;
    // An Esc came before the key now being read (in state Esc: a second Esc
    // is held after it).
    bool alt_ = false;
    // CSI / SS3: the parameter and intermediate bytes seen so far (bounded;
    // an overlong sequence is still swallowed, only marked unusable).
    std::string params_;
    bool overlong_ = false;
    // UTF-8: the code point so far and the continuation bytes still owed.
    char32_t code_point_ = 0;
    int utf8_left_ = 0;
    int utf8_len_ = 0;
};

// The PC's Alt key for ASCII character `c` (0x20-0x7E): 0 and the Alt scan
// code, or the space itself for Alt+Space. Returns false for no key.
bool alt_key_for(uint8_t c, pc::PcKey& key);

}  // namespace term
