// The buffer of a text file: bytes read ahead of the lines a program takes,
// or held behind the lines it writes until the buffer is full.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_files.h"

namespace dos {

class TextBuffer {
public:
    static constexpr int kEnd = -1;    // peek: the physical end of the file
    static constexpr int kError = -2;  // peek: a read fault

    // --- Reading ---
    // The next byte, without taking it; reads the file when the buffer is
    // used up.
    int peek(host::Handle file, host::Fault& fault);
    void take() { ++pos_; }
    // The end of the text was seen (byte 26 or the physical end).
    bool at_end() const { return at_end_; }
    void set_at_end() { at_end_ = true; }

    // --- Writing ---
    // Takes up to n bytes; returns how many fit.
    size_t put(const char* p, size_t n);
    bool full() const { return len_ == static_cast<int>(sizeof bytes_); }
    // Writes out what the buffer holds, which is emptied either way.
    // Returns a DOS error: 101 when fewer bytes were stored than asked.
    int flush(host::Handle file);

private:
    uint8_t bytes_[512]{};
    int pos_ = 0;  // reading: the next byte
    int len_ = 0;  // the bytes held
    bool at_end_ = false;
};

}  // namespace dos
