// Whether the system has been asleep (suspended): the steady clock stands
// still meanwhile, the boot clock runs on.
#pragma once

#include <chrono>
#include <ctime>

class SleepWatch
{
public:
    // Shorter pauses of the steady clock are no sleep.
    static constexpr std::chrono::milliseconds Threshold{100};

    // True when the system has slept since the last time it was asked (or
    // since the watch was made).
    bool SleptSinceAsked()
    {
        const Bounds now = TimeAsleep();
        // The time asleep only grows: a reading can never show more sleep
        // than there was, and the baseline never moves down, so a thread
        // preempted between its reads sees no sleep that never happened.
        const bool slept = now.AtLeast - Asleep > Threshold;
        if (now.AtMost > Asleep)
            Asleep = now.AtMost;
        return slept;
    }

private:
    // The time asleep so far (boot clock less steady clock) lies between
    // these two.
    struct Bounds {
        std::chrono::nanoseconds AtLeast, AtMost;
    };

    // The boot clock read between two reads of the steady clock.
    static Bounds TimeAsleep()
    {
        timespec before{}, boot{}, after{};
        clock_gettime(CLOCK_MONOTONIC, &before);
        clock_gettime(CLOCK_BOOTTIME, &boot);
        clock_gettime(CLOCK_MONOTONIC, &after);
        return {Nanoseconds(boot) - Nanoseconds(after), Nanoseconds(boot) - Nanoseconds(before)};
    }
    static std::chrono::nanoseconds Nanoseconds(const timespec& Time)
    {
        return std::chrono::seconds(Time.tv_sec) + std::chrono::nanoseconds(Time.tv_nsec);
    }

    std::chrono::nanoseconds Asleep = TimeAsleep().AtMost;
};
