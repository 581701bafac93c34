// Terminal input to PC keys: a pure decoder from the bytes a terminal sends
// to the keystrokes a PC keyboard would give.
//
// Understood: the cursor, editing and function keys as xterm, VT220, rxvt,
// the Linux console, tmux and screen send them (CSI and SS3 forms, CSI ~
// numbers, the console's ESC [ [ A..E for F1-F5); a modified key
// (ESC [ 1 ; 5 A) counts as the plain key. Enter (CR or LF) is 13, Backspace
// (DEL or BS) is 8, other control bytes are themselves (Ctrl-C 3, Ctrl-Z 26).
// UTF-8 characters that code page 437 has become their byte; others are
// dropped. An unknown escape sequence is swallowed whole.
//
// A lone Esc cannot be told from the start of a sequence until the next
// byte comes, so it is held: the caller calls flush() when nothing
// followed within ESC_TIMEOUT_MS.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backend.h"

namespace pc {

inline constexpr int ESC_TIMEOUT_MS = 50;

class KeyDecoder {
public:
    // Decodes `bytes`, appending each completed key to `out`.
    void feed(std::string_view bytes, std::vector<PcKey>& out);
    std::vector<PcKey> feed(std::string_view bytes);

    // True while an incomplete sequence (a lone Esc among them) is held.
    bool pending() const { return state_ != State::Ground; }

    // Nothing more came in time: a held Esc becomes key 27; Esc with just
    // '[' or 'O' after it is Esc and that character typed by hand; any
    // longer partial sequence and a partial UTF-8 character are dropped.
    void flush(std::vector<PcKey>& out);
    std::vector<PcKey> flush();

private:
    enum class State : uint8_t { Ground, Esc, Csi, CsiBracket, Ss3, Utf8 };

    void byte(uint8_t b, std::vector<PcKey>& out);
    void ground(uint8_t b, std::vector<PcKey>& out);
    void finish_csi(uint8_t final_byte, std::vector<PcKey>& out);
    void finish_ss3(uint8_t final_byte, std::vector<PcKey>& out);

    State state_ = State::Ground;
    // CSI / SS3: the parameter and intermediate bytes seen so far (bounded;
    // an overlong sequence is still swallowed, only marked unusable).
    std::string params_;
    bool overlong_ = false;
    // UTF-8: the code point so far and the continuation bytes still owed.
    char32_t code_point_ = 0;
    int utf8_left_ = 0;
    int utf8_len_ = 0;
};

// The code page 437 byte (0x80-0xFF) showing `c`, or 0 when there is none.
uint8_t cp437_byte_for(char32_t c);

}  // namespace pc
