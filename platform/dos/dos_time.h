// DOS file times: the modification time packed as date << 16 | time, in
// local time, seconds in steps of 2, from 1 January 1980 to the end of 2107.
#pragma once

#include <cstdint>

#include "host/host_files.h"

namespace dos {

// The packed form of a file time: times before 1980 (or that the host
// cannot place on the local calendar) as 1 January 1980 00:00:00, times
// after 2107 as its last step. The exact time behind the value is kept, so
// that unpack_file_time of the value packed last gives that time back.
int32_t pack_file_time(host::FileTime exact);
// The time a packed value stands for: the exact time of the last packed
// value when it is that one, otherwise its local time to the second. False
// when it stands for no time.
bool unpack_file_time(int32_t packed, host::FileTime& time);

}  // namespace dos
