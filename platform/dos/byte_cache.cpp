#include "byte_cache.h"

#include <algorithm>
#include <map>
#include <utility>

namespace dos {

using host::Fault;
using host::Handle;

uint64_t byte_cache_detail::write_generation = 1;

namespace {

using byte_cache_detail::write_generation;

constexpr size_t kAheadSize = 65536;
// Held bytes go out once they reach kBehindSize, so a copy written in
// records that divide it goes out in whole, aligned blocks.
constexpr size_t kBehindSize = 65536;
// Space is reserved ahead in steps that double with the file (up to
// kReserveStep), so a large copy takes few, contiguous reservations: many
// small ones leave the file in pieces that are slower to flush to disk.
constexpr int64_t kReserveStep = int64_t{8} << 20;

// Each file's own write generation, by identity: whether a change since a
// block was read was to that file. Built at its first use: a run that reads
// no record file never needs it.
std::map<std::pair<uint64_t, uint64_t>, uint64_t>& file_generations() {
    static std::map<std::pair<uint64_t, uint64_t>, uint64_t> generations;
    return generations;
}

}  // namespace

size_t below_limit(int64_t at, size_t n) {
    if (at >= kPositionLimit) return 0;
    return static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), kPositionLimit - at));
}

void ByteCache::learn_identity(Handle active) {
    if (regular_ >= 0) return;
    host::FileInfo info;
    bool ok = host::file_info(active, info) == Fault::None;
    regular_ = ok && info.kind == host::Kind::Regular ? 1 : 0;
    if (ok) dev_ = info.device, ino_ = info.inode;
}

uint64_t ByteCache::file_generation() const {
    const auto& generations = file_generations();
    auto it = generations.find({dev_, ino_});
    return it == generations.end() ? 0 : it->second;
}

bool ByteCache::reads_ahead(Handle active, int record_size) {
    if (record_size != 1) return false;
    learn_identity(active);
    return regular_ == 1;
}

void ByteCache::changed(Handle active) {
    ++write_generation;
    ahead_.clear();
    if (active == host::kNoHandle) return;
    learn_identity(active);
    ++file_generations()[{dev_, ino_}];
}

Fault ByteCache::position(Handle active, int64_t& at) const {
    if (pos_held_) {
        at = pos_;
        return Fault::None;
    }
    return host::file_position(active, at);
}

Fault ByteCache::sync(Handle active) {
    if (!pos_held_) return Fault::None;
    pos_held_ = false;
    return host::seek_file(active, pos_);
}

size_t ByteCache::read(Handle active, uint8_t* p, size_t n, int64_t at, Fault& fault) {
    fault = Fault::None;
    bool fresh = ahead_gen_ == write_generation;
    if (!fresh && !ahead_.empty() && ahead_file_gen_ == file_generation()) {
        ahead_gen_ = write_generation;  // the writes since were to other files
        fresh = true;
    }
    auto covers = [&] {
        return fresh && at >= ahead_at_ && at + static_cast<int64_t>(n) <= ahead_at_ + static_cast<int64_t>(ahead_.size());
    };
    size_t done = 0;
    if (!covers()) {
        if (n >= kAheadSize / 2) {
            fault = host::read_file(active, p, n, done, at);
        } else {
            // The block holds no byte past the position limit.
            size_t block = below_limit(at, kAheadSize);
            ahead_.resize(block);
            size_t got = 0;
            fault = host::read_file(active, ahead_.data(), block, got, at);
            ahead_.resize(got);
            ahead_at_ = at;
            ahead_gen_ = write_generation;
            ahead_file_gen_ = file_generation();
            if (fault != Fault::None) {
                ahead_.clear();
                done = 0;
            } else {
                n = std::min(n, got);
                std::memcpy(p, ahead_.data() + (at - ahead_at_), n);
                done = n;
            }
        }
    } else {
        std::memcpy(p, ahead_.data() + (at - ahead_at_), n);
        done = n;
    }
    hold(at + static_cast<int64_t>(done));
    return done;
}

void ByteCache::start_writing_behind(Handle file, int record_size) {
    behind_ok_ = reads_ahead(file, record_size) && host::file_size_unlimited();
}

bool ByteCache::may_hold(Handle file, int64_t at, size_t n) {
    // The bytes must continue the held ones (or start them), and their
    // space be reserved; where the next step cannot be reserved, the space
    // the write itself needs is enough.
    if (!behind_.empty() && at != behind_at_ + static_cast<int64_t>(behind_.size())) return false;
    int64_t start = behind_.empty() ? at : behind_at_;
    int64_t end = start + static_cast<int64_t>(behind_.size() + n);
    if (end <= reserved_to_) return true;
    int64_t from = std::max(reserved_to_, at);
    int64_t step = std::clamp(reserved_to_, static_cast<int64_t>(kBehindSize), kReserveStep);
    int64_t to = std::max(end, from + step);
    if (!host::reserve_space(file, from, to)) {
        to = end;
        if (!host::reserve_space(file, from, to)) return false;
    }
    reserved_to_ = to;
    return true;
}

bool ByteCache::take_write(Handle file, int64_t at, const uint8_t* p, size_t n) {
    if (!behind_ok_ || n == 0 || n > kBehindSize / 2) return false;
    if (!may_hold(file, at, n)) {
        behind_ok_ = false;  // written out of order, or no room to reserve: straight from now on
        return false;
    }
    if (behind_.empty()) behind_at_ = at;
    behind_.insert(behind_.end(), p, p + n);
    hold(at + static_cast<int64_t>(n));
    return true;
}

bool ByteCache::behind_full() const { return behind_.size() >= kBehindSize; }

Fault ByteCache::flush(Handle file) {
    if (behind_.empty()) return Fault::None;
    size_t done = 0;
    Fault fault = host::write_file(file, behind_.data(), behind_.size(), done, behind_at_);
    behind_.clear();
    if (fault != Fault::None) {
        behind_ok_ = false;
        behind_lost_ = true;
    }
    return fault;
}

void ByteCache::release(Handle file) {
    if (reserved_to_ == 0) return;
    host::release_space(file, reserved_to_);
    reserved_to_ = 0;
}

}  // namespace dos
