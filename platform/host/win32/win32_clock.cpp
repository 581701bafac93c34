// The host's local time through the C runtime's time zone (the system's).
#include <ctime>

#include "host_clock.h"

namespace host {

bool to_local_time(int64_t seconds, LocalTime& local) {
    __time64_t t = seconds;
    struct tm tm;
    if (_localtime64_s(&tm, &t) != 0) return false;
    local.year = tm.tm_year + 1900;
    local.month = tm.tm_mon + 1;
    local.day = tm.tm_mday;
    local.hour = tm.tm_hour;
    local.minute = tm.tm_min;
    local.second = tm.tm_sec;
    return true;
}

bool from_local_time(const LocalTime& local, int64_t& seconds) {
    struct tm tm = {};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    tm.tm_isdst = -1;
    __time64_t t = _mktime64(&tm);
    if (t == -1) return false;
    seconds = static_cast<int64_t>(t);
    return true;
}

}  // namespace host
