// The local time of the machine, with its distance from UTC.
#pragma once

#include <cstdint>

struct TLocalTime {
    int Year, Month, Day, Hour, Minute, Second;
    int OffsetMinutes; // local time minus UTC
};

TLocalTime LocalTimeOf(std::int64_t SecondsSinceEpoch);
