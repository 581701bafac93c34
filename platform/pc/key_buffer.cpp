#include "key_buffer.h"

namespace pc {

bool KeyBuffer::arrive(PcKey key) {
    // Ctrl-C stops what the keys typed before it asked for: like a
    // terminal's interrupt key, it throws away what was typed ahead.
    if (key.ascii == CTRL_C) clear();
    if (count_ == CAPACITY) return false;
    keys_[(head_ + count_) % CAPACITY] = key;
    ++count_;
    return true;
}

PcKey KeyBuffer::take() {
    PcKey key = keys_[head_];
    head_ = (head_ + 1) % CAPACITY;
    --count_;
    return key;
}

}  // namespace pc
