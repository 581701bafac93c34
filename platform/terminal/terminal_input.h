// Terminal input decoded into PC keys: bytes in the locale's encoding turned
// into UTF-8, key sequences into keys (KeyDecoder), a lone Esc told from the
// start of a sequence by the Esc delay, and the keys put into the PC's
// keyboard buffer (KeyBuffer: fifteen keys, Ctrl-C first) as they come.
#pragma once

#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "keydecode.h"
#include "pc/key_buffer.h"
#include "pc/key_codes.h"
#include "term_glyphs.h"

namespace term {

class TerminalInput {
public:
    // Takes bytes the terminal sent at `now_ms`, in the encoding `glyphs`
    // reads. Returns how many of the keys they gave found the keyboard
    // buffer full and were dropped (each rings the bell, as on the PC).
    int feed(std::string_view bytes, const GlyphSet& glyphs, long long now_ms);
    // Held bytes that nothing followed within the Esc delay of the last one
    // are what they are alone (a lone Esc: the Esc key). Returns the keys
    // dropped, as feed does.
    int flush_lone_esc(long long now_ms);
    // How long until the held bytes count alone; none when none are held.
    std::optional<int> ms_until_lone_esc(long long now_ms) const;

    bool has_key() const { return !keys_.empty(); }
    pc::PcKey take_key() { return keys_.take(); }

private:
    int take(const std::vector<pc::PcKey>& got);

    KeyDecoder decoder_;
    pc::KeyBuffer keys_;
    long long last_byte_ms_ = 0;  // when the decoder's held bytes came
    // How long held bytes wait for the rest of a sequence (ESCDELAY).
    const int esc_delay_ms_ = esc_delay_ms(std::getenv("ESCDELAY"));
};

}  // namespace term
