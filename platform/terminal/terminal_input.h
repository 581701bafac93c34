// Terminal input decoded into PC keys: bytes in the locale's encoding turned
// into UTF-8, key sequences into keys (KeyDecoder), a lone Esc told from the
// start of a sequence by the Esc delay, and the keys held for the program
// until it takes them.
#pragma once

#include <cstdlib>
#include <deque>
#include <string_view>
#include <vector>

#include "key_codes.h"
#include "keydecode.h"
#include "term_glyphs.h"

namespace pc {

class TerminalInput {
public:
    // Keys typed while the program cannot take them (the notice shows) are
    // held up to what the PC's keyboard buffer holds.
    static constexpr size_t kHeldKeysMax = 15;

    // Takes bytes the terminal sent at `now_ms`, in the encoding `glyphs`
    // reads. With `buffer_limited`, keys past kHeldKeysMax are refused;
    // returns how many were (each rings the bell, as the PC's full buffer
    // does).
    int feed(std::string_view bytes, const GlyphSet& glyphs, bool buffer_limited, long long now_ms);
    // Held bytes that nothing followed within the Esc delay of the last one
    // are what they are alone (a lone Esc: the Esc key). Returns the keys
    // refused, as feed does.
    int flush_lone_esc(bool buffer_limited, long long now_ms);
    // How long until the held bytes count alone: -1 when none are held.
    int ms_until_lone_esc(long long now_ms) const;

    bool has_key() const { return !keys_.empty(); }
    PcKey take_key();

private:
    int take(const std::vector<PcKey>& got, bool buffer_limited);

    KeyDecoder decoder_;
    std::deque<PcKey> keys_;
    long long last_byte_ms_ = 0;  // when the decoder's held bytes came
    // How long held bytes wait for the rest of a sequence (ESCDELAY).
    const int esc_delay_ms_ = esc_delay_ms(std::getenv("ESCDELAY"));
};

}  // namespace pc
