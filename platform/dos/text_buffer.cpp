/*
 * Moves a text file's bytes through one 512-byte array, refilled by reading once it is used up and
 * emptied by each flush, with the same held length serving both directions.
 */
#include "text_buffer.h"

#include <cstring>

#include "dos_errors.h"

namespace dos {

using host::Fault;

int TextBuffer::peek(host::Handle file, Fault& fault) {
    if (pos_ < len_) return bytes_[pos_];
    size_t got = 0;
    fault = host::read_some(file, bytes_, sizeof bytes_, got);
    if (fault != Fault::None) return kError;
    // At the end of the file both pos_ and len_ become 0, so a later peek asks the file again.
    pos_ = 0;
    len_ = static_cast<int>(got);
    return got == 0 ? kEnd : bytes_[0];
}

size_t TextBuffer::put(const char* p, size_t n) {
    size_t room = sizeof bytes_ - static_cast<size_t>(len_);
    size_t take = n < room ? n : room;
    std::memcpy(bytes_ + len_, p, take);
    len_ += static_cast<int>(take);
    return take;
}

int TextBuffer::flush(host::Handle file) {
    if (len_ == 0) return DOS_OK;
    size_t put = 0;
    Fault fault = host::write_file(file, bytes_, static_cast<size_t>(len_), put);
    bool whole = put == static_cast<size_t>(len_);
    // Cleared before the result is judged, so bytes of a failed write are not sent again by the
    // next flush.
    len_ = 0;
    if (whole) return DOS_OK;
    if (fault == Fault::None || fault == Fault::DiskFull) return DOS_DISK_WRITE_ERROR;
    return dos_error(fault, true);
}

}  // namespace dos
