// The local clock, behind an interface so tests can fix the creation date.
#pragma once

namespace quorvel {

struct LocalTime {
    int year = 0;
    int month = 0;   // 1 to 12
    int day = 0;     // 1 to 31
    int hour = 0;    // 0 to 23
    int minute = 0;
    int second = 0;
};

// The local time of `t`, seconds since 1970.
LocalTime localTime(long long t);

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime now() = 0;
};

class SystemClock final : public Clock {
public:
    LocalTime now() override;
};

}  // namespace quorvel
