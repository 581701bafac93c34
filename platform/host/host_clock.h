// The host's clock: the local time of the calendar, for DOS's file times.
#pragma once

#include <cstdint>

namespace host {

// A moment on the local calendar.
struct LocalTime {
    int year = 1980;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0, minute = 0, second = 0;
};

// The local time of `seconds` since 1970-01-01 00:00 UTC; false when the
// host cannot tell it.
bool to_local_time(int64_t seconds, LocalTime& local);
// The seconds since 1970-01-01 00:00 UTC of a local time, daylight saving
// time as it was in force then. Fields out of range carry over into the
// next (the 32nd of January is the 1st of February). False when the time
// cannot be represented.
bool from_local_time(const LocalTime& local, int64_t& seconds);

}  // namespace host
