// How long the system has been asleep (suspended) since it started: the
// steady clock stands still meanwhile, the boot clock runs on.
#pragma once

#include <chrono>
#include <ctime>

inline std::chrono::nanoseconds TimeAsleep()
{
    timespec boot{}, steady{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    clock_gettime(CLOCK_MONOTONIC, &steady);
    return std::chrono::seconds(boot.tv_sec - steady.tv_sec) +
           std::chrono::nanoseconds(boot.tv_nsec - steady.tv_nsec);
}

// True when the system has slept since it had slept Before; the two clocks
// read a few microseconds apart, so less than a millisecond is no sleep.
inline bool SleptSince(std::chrono::nanoseconds Before)
{
    return TimeAsleep() - Before > std::chrono::milliseconds(1);
}
