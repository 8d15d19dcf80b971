#include "platform/Clock.h"

#include <ctime>

TLocalTime LocalTimeOf(std::int64_t SecondsSinceEpoch)
{
    const __time64_t time = SecondsSinceEpoch;
    std::tm local{};
    _localtime64_s(&local, &time);
    // The same fields read as UTC give the local time's distance from it.
    std::tm asUtc = local;
    const __time64_t shifted = _mkgmtime64(&asUtc);
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>((shifted - time) / 60)};
}
