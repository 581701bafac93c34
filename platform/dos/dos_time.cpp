/*
 * Converts between host times and packed 32-bit DOS times, keeping one exact time so that the
 * value packed last unpacks without loss. Each packing replaces it; unpacking compares against it
 * first and decodes the bit fields only when the value differs.
 */
#include "dos_time.h"

#include "host/host_clock.h"

namespace dos {

namespace {

// The exact time behind the value that pack_file_time returned last.
struct {
    bool valid = false;
    int32_t packed = 0;
    host::FileTime exact{};
} last_packed;

constexpr int32_t kEarliest = (1 << 5 | 1) << 16;  // 1 Jan 1980 00:00:00

int32_t pack(int64_t seconds) {
    host::LocalTime tm;
    if (!host::to_local_time(seconds, tm)) return kEarliest;
    if (tm.year < 1980) return kEarliest;
    if (tm.year > 2107) tm = host::LocalTime{2107, 12, 31, 23, 59, 58};
    uint32_t date = static_cast<uint32_t>((tm.year - 1980) << 9 | tm.month << 5 | tm.day);
    // Odd seconds are lost: 13:45:31 gives 13 << 11 | 45 << 5 | 15 = 28079, which decodes to
    // 13:45:30.
    uint32_t time = static_cast<uint32_t>(tm.hour << 11 | tm.minute << 5 | tm.second / 2);
    // From 2044 the year offset is at least 64 and sets bit 31, so later times are negative and do
    // not sort as signed numbers.
    return static_cast<int32_t>(date << 16 | time);
}

bool unpack(int32_t packed, host::FileTime& time) {
    auto v = static_cast<uint32_t>(packed);
    host::LocalTime tm;
    tm.year = static_cast<int>((v >> 25) & 0x7F) + 1980;
    tm.month = static_cast<int>((v >> 21) & 0x0F);
    tm.day = static_cast<int>((v >> 16) & 0x1F);
    tm.hour = static_cast<int>((v >> 11) & 0x1F);
    tm.minute = static_cast<int>((v >> 5) & 0x3F);
    tm.second = static_cast<int>(v & 0x1F) * 2;
    int64_t seconds = 0;
    if (!host::from_local_time(tm, seconds)) return false;
    time = host::FileTime{seconds, 0};
    return true;
}

}  // namespace

int32_t pack_file_time(host::FileTime exact) {
    int32_t packed = pack(exact.seconds);
    last_packed.valid = true;
    last_packed.packed = packed;
    last_packed.exact = exact;
    return packed;
}

bool unpack_file_time(int32_t packed, host::FileTime& time) {
    // Clamped times survive too: 1975 packs to kEarliest but, if packed last, comes back as 1975.
    if (last_packed.valid && last_packed.packed == packed) time = last_packed.exact;
    else if (!unpack(packed, time)) return false;
    // The value the C library gives for no time stands for none here too.
    return time.seconds != -1;
}

}  // namespace dos
