// The system's local date and time.
#include "platform/clock.h"

#include <ctime>

namespace quorvel {

// The operating system's current time, in seconds, is turned into local fields by localTime.
LocalTime SystemClock::now() { return localTime(static_cast<long long>(std::time(nullptr))); }

LocalTime localTime(long long seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted to the calendar values
    // LocalTime holds: tm_mon 0 becomes month 1.
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace quorvel
