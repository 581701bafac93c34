/*
 * Passes terminal bytes through the decoder into the key buffer, and flushes an unfinished
 * sequence once no byte has followed within the delay.
 */
#include "terminal_input.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace term {

int TerminalInput::take(const std::vector<pc::PcKey>& got) {
    int dropped = 0;
    for (const pc::PcKey& k : got)
        if (!keys_.arrive(k)) ++dropped;
    return dropped;
}

int TerminalInput::feed(std::string_view bytes, const GlyphSet& glyphs, long long now_ms) {
    std::vector<pc::PcKey> got;
    // Declared out here because `bytes` may view it until the decoder has read it.
    std::string utf8;
    if (!glyphs.utf8()) {  // the decoder reads UTF-8
        glyphs.decode_input(bytes, utf8);
        bytes = utf8;
    }
    decoder_.feed(bytes, got);
    last_byte_ms_ = now_ms;
    return take(got);
}

int TerminalInput::flush_lone_esc(long long now_ms) {
    if (!decoder_.pending() || now_ms - last_byte_ms_ < esc_delay_ms_) return 0;
    std::vector<pc::PcKey> got;
    decoder_.flush(got);
    return take(got);
}

std::optional<int> TerminalInput::ms_until_lone_esc(long long now_ms) const {
    if (!decoder_.pending()) return std::nullopt;
    long long left = esc_delay_ms_ - (now_ms - last_byte_ms_);
    // With a delay of 50, 20 ms elapsed leaves 30; overdue gives 0, since a negative poll timeout
    // would wait forever.
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace term
