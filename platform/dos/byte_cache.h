// The byte cache of a DOS file with record size 1, which programs scan and
// write a byte or a few at a time.
//
// Read-ahead: a seek only notes the position, and a small read is a copy
// out of a 64 KiB block read at once. While the position is held here the
// handle's own position is stale; sync() brings it in line before anything
// else uses it. What a program sees is the same as with a positioning and a
// read per call: the bytes, the counts, the end of the file and the
// position.
//
// Write-behind (a file created with record size 1, such as a copy being
// written): writes that follow one another collect and go out in large
// blocks. Disk space for them is reserved before they are accepted, so
// writing them out cannot run out of room; where it cannot be reserved,
// writes go straight to the file and a full disk shows as a short count at
// once. Held bytes that cannot be written out all the same leave the file
// short (lost()), which its later writes and its close report.
//
// The one invalidation rule: every change to a file's bytes, by any DOS
// file of the process, is announced with changed(). It makes every
// read-ahead block of that file stale and leaves those of other files
// fresh, so a copy that reads one file and writes another keeps its
// read-ahead.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/host_files.h"

namespace dos {

namespace byte_cache_detail {
extern uint64_t write_generation;  // bumped by every change to any file's bytes
}  // namespace byte_cache_detail

class ByteCache {
public:
    // Whether reads of the file, through `active`, go through the cache:
    // record size 1 and a regular file.
    bool reads_ahead(host::Handle active, int record_size);
    // The bytes of the file change (a write, or a create that empties it);
    // `active` is none when the file is not open.
    void changed(host::Handle active);

    // --- Position ---
    // The file position in bytes: the held one, or the handle's.
    host::Fault position(host::Handle active, int64_t& at) const;
    // Holds the position `at` here instead of in the handle.
    void hold(int64_t at) {
        pos_ = at;
        pos_held_ = true;
    }
    // Moves the handle to the held position and stops holding it.
    host::Fault sync(host::Handle active);

    // --- Read-ahead ---
    // Reads n bytes at `at` through the read-ahead block; fewer at the end.
    size_t read(host::Handle active, uint8_t* p, size_t n, int64_t at, host::Fault& fault);
    // The fast paths: a seek to `pos` while the position is held, a read of
    // `count` bytes inside the fresh block. False: take the full path.
    bool seek_held(int32_t pos) {
        if (!pos_held_ || pos < 0) return false;
        pos_ = pos;
        return true;
    }
    bool read_held(void* buffer, uint16_t count) {
        if (!pos_held_ || ahead_gen_ != byte_cache_detail::write_generation || pos_ < ahead_at_ ||
            pos_ + count > ahead_at_ + static_cast<int64_t>(ahead_.size()))
            return false;
        std::memcpy(buffer, ahead_.data() + (pos_ - ahead_at_), count);
        pos_ += count;
        return true;
    }

    // --- Write-behind ---
    // Starts writing behind for a file just created, when nothing limits
    // its size but the disk.
    void start_writing_behind(host::Handle file, int record_size);
    bool writes_behind() const { return behind_ok_; }
    // Takes n bytes written at `at` into the held bytes, when they continue
    // them and their space is reserved; false when they must be written
    // straight, from now on (they did not continue the held bytes, or no
    // space could be reserved). On true the position is held past them.
    bool take_write(host::Handle file, int64_t at, const uint8_t* p, size_t n);
    // Whether the held bytes make a block to write out.
    bool behind_full() const;
    // Writes out the held bytes. On failure they are dropped, the file
    // takes no more held writes, and it is short (lost()).
    host::Fault flush(host::Handle file);
    bool lost() const { return behind_lost_; }
    // Gives back reserved space that the file did not use, past its end.
    void release(host::Handle file);

private:
    void learn_identity(host::Handle active);
    bool may_hold(host::Handle file, int64_t at, size_t n);
    uint64_t file_generation() const;

    // Read-ahead: the file's bytes from ahead_at_, fresh while ahead_gen_
    // is the write generation (or the file's own has not moved).
    std::vector<uint8_t> ahead_;
    int64_t ahead_at_ = 0;
    uint64_t ahead_gen_ = 0;
    uint64_t ahead_file_gen_ = 0;  // the file's own write generation at the read
    // The position, while held here.
    int64_t pos_ = 0;
    bool pos_held_ = false;
    // The open file: a regular file (1), not (0), not yet known (-1), and
    // its identity.
    int8_t regular_ = -1;
    uint64_t dev_ = 0, ino_ = 0;
    // Write-behind: the bytes from behind_at_, space reserved to reserved_to_.
    bool behind_ok_ = false;
    std::vector<uint8_t> behind_;
    int64_t behind_at_ = 0;
    int64_t reserved_to_ = 0;
    bool behind_lost_ = false;
};

// File positions are DOS's 32-bit ones: no byte from 2 GiB on can be reached.
// A seek to a negative position, or to one past this limit, puts the file
// at the limit, far past any end the program can see: a read there moves 0
// bytes and so does a write, as on a disk with no room for it. Transfers
// that reach the limit stop at it.
inline constexpr int64_t kPositionLimit = int64_t{1} << 31;

// How many of `n` bytes at `at` lie below the limit.
size_t below_limit(int64_t at, size_t n);

}  // namespace dos
