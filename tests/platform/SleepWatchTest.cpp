// The sleep watch on a busy machine: a thread preempted between its clock
// reads must not take the pause for a sleep of the system, which would
// throw away the block under way.
#include "platform/linux/SleepClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{

TEST(SleepWatch, APreemptedThreadSeesNoSleepInTwentyMillionChecks)
{
    // As many spinning threads as cores: the checking thread is preempted
    // over and over, between any two of its reads.
    std::atomic<bool> spinning{true};
    std::vector<std::thread> busy;
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
        busy.emplace_back([&] {
            while (spinning.load(std::memory_order_relaxed)) {
            }
        });
    SleepWatch watch;
    long slept = 0;
    for (long i = 0; i < 20'000'000; ++i)
        slept += watch.SleptSinceAsked();
    spinning = false;
    for (std::thread& thread : busy)
        thread.join();
    EXPECT_EQ(slept, 0);
}

} // namespace
