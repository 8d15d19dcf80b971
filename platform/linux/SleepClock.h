// Whether the system has been asleep (suspended): the steady clock stands
// still meanwhile, the boot clock runs on.
#pragma once

#include <chrono>
#include <ctime>

class SleepWatch
{
public:
    // True when the system has slept since the last time it was asked (or
    // since the watch was made).
    bool SleptSinceAsked()
    {
        const std::chrono::nanoseconds now = TimeAsleep();
        // The two clocks are read a few microseconds apart.
        const bool slept = now - Asleep > std::chrono::milliseconds(1);
        Asleep = now;
        return slept;
    }

private:
    static std::chrono::nanoseconds TimeAsleep()
    {
        timespec boot{}, steady{};
        clock_gettime(CLOCK_BOOTTIME, &boot);
        clock_gettime(CLOCK_MONOTONIC, &steady);
        return std::chrono::seconds(boot.tv_sec - steady.tv_sec) +
               std::chrono::nanoseconds(boot.tv_nsec - steady.tv_nsec);
    }

    std::chrono::nanoseconds Asleep = TimeAsleep();
};
