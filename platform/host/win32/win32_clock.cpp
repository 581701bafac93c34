// The host's local time through the C runtime's time zone (the system's).
#include <ctime>

#include "host/calendar_fields.h"
#include "host/host_clock.h"

namespace host {

bool to_local_time(int64_t seconds, LocalTime& local) {
    __time64_t t = seconds;
    struct tm tm;
    if (_localtime64_s(&tm, &t) != 0) return false;
    local = local_time_of(tm);
    return true;
}

bool from_local_time(const LocalTime& local, int64_t& seconds) {
    struct tm tm = broken_down_time_of(local);
    __time64_t t = _mktime64(&tm);
    if (t == -1) return false;
    seconds = static_cast<int64_t>(t);
    return true;
}

}  // namespace host
