// A local time as the C library's broken-down time holds it, both ways: the
// part of the clock every host's C runtime shares.
#pragma once

#include <ctime>

#include "host_clock.h"

namespace host {

inline LocalTime local_time_of(const struct tm& tm) {
    LocalTime local;
    local.year = tm.tm_year + 1900;
    local.month = tm.tm_mon + 1;
    local.day = tm.tm_mday;
    local.hour = tm.tm_hour;
    local.minute = tm.tm_min;
    local.second = tm.tm_sec;
    return local;
}

// The broken-down time of `local`, daylight saving time left for the C
// library to find (tm_isdst -1).
inline struct tm broken_down_time_of(const LocalTime& local) {
    struct tm tm = {};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    tm.tm_isdst = -1;
    return tm;
}

}  // namespace host
