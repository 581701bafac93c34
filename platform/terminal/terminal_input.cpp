/*
 * Queues decoded keys between the terminal and the program. feed and flush_lone_esc both run the
 * decoder and pass its keys through take, which applies the limit, and take_key empties the queue
 * from the front.
 */
#include "terminal_input.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace pc {

int TerminalInput::take(const std::vector<PcKey>& got, bool buffer_limited) {
    int refused = 0;
    for (const PcKey& k : got) {
        if (buffer_limited && keys_.size() >= kHeldKeysMax) {
            ++refused;
            continue;
        }
        keys_.push_back(k);
    }
    return refused;
}

int TerminalInput::feed(std::string_view bytes, const GlyphSet& glyphs, bool buffer_limited, long long now_ms) {
    std::vector<PcKey> got;
    std::string utf8;
    if (!glyphs.utf8()) {  // the decoder reads UTF-8
        glyphs.decode_input(bytes, utf8);
        bytes = utf8;
    }
    decoder_.feed(bytes, got);
    int refused = take(got, buffer_limited);
    last_byte_ms_ = now_ms;
    return refused;
}

int TerminalInput::flush_lone_esc(bool buffer_limited, long long now_ms) {
    if (!decoder_.pending() || now_ms - last_byte_ms_ < esc_delay_ms_) return 0;
    std::vector<PcKey> got;
    decoder_.flush(got);
    return take(got, buffer_limited);
}

int TerminalInput::ms_until_lone_esc(long long now_ms) const {
    if (!decoder_.pending()) return -1;
    // With a delay of 25 ms and the last byte 10 ms ago, 15 is left; from 25 on it is 0, just when
    // flush_lone_esc starts to act.
    long long left = esc_delay_ms_ - (now_ms - last_byte_ms_);
    return left > 0 ? static_cast<int>(left) : 0;
}

// Needs has_key() to be true: front on an empty deque is undefined.
PcKey TerminalInput::take_key() {
    PcKey key = keys_.front();
    keys_.pop_front();
    return key;
}

}  // namespace pc
