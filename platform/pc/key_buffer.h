// The PC's keyboard buffer as the keyboard fills it: the keys typed and not
// yet read by the program, at most 15 of them. A display puts every key it
// receives here the moment it reads it from its terminal or console, so
// input waits nowhere else (no terminal queue, no console input buffer)
// and a paste of any size costs at most 15 keys' work.
#pragma once

#include <array>
#include <cstddef>

#include "key_codes.h"

namespace pc {

class KeyBuffer {
public:
    // As many keys as the PC's BIOS buffer holds (16 words, one kept free).
    static constexpr size_t CAPACITY = 15;
    // The key that is never queued behind others.
    static constexpr uint8_t CTRL_C = 3;

    // A key arrives from the keyboard: it queues behind the keys waiting,
    // or, when CAPACITY keys wait, it is dropped and false is returned (the
    // PC rings its short overflow bell). Ctrl-C is never dropped and never
    // waits: the keys typed before it and not yet read are given up, so the
    // program's next read is the Ctrl-C; keys typed after it queue behind.
    bool arrive(PcKey key);

    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    // The oldest key, removed. Only when not empty().
    PcKey take();
    void clear() { head_ = count_ = 0; }

private:
    std::array<PcKey, CAPACITY> keys_{};
    size_t head_ = 0;   // the oldest key
    size_t count_ = 0;  // keys waiting, at most CAPACITY
};

}  // namespace pc
