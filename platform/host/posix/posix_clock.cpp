// The host's local time through the C library's time zone rules.
#include <ctime>

#include "host/calendar_fields.h"
#include "host/host_clock.h"

namespace host {

bool to_local_time(int64_t seconds, LocalTime& local) {
    time_t t = static_cast<time_t>(seconds);
    struct tm tm;
    if (!::localtime_r(&t, &tm)) return false;
    local = local_time_of(tm);
    return true;
}

bool from_local_time(const LocalTime& local, int64_t& seconds) {
    struct tm tm = broken_down_time_of(local);
    time_t t = ::mktime(&tm);
    if (t == static_cast<time_t>(-1)) return false;
    seconds = static_cast<int64_t>(t);
    return true;
}

}  // namespace host
