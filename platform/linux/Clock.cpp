/*
 * Turns epoch seconds into local calendar fields and a UTC offset in minutes.
 */
#include "platform/Clock.h"

#include <ctime>

TLocalTime LocalTimeOf(std::int64_t SecondsSinceEpoch)
{
    const std::time_t time = static_cast<std::time_t>(SecondsSinceEpoch);
    std::tm local{};
    localtime_r(&time, &local);
    // tm_mon counts from 0; a tm_gmtoff of 7200 gives 120.
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(local.tm_gmtoff / 60)};
}
