// The sleep watch on a busy machine: a thread preempted between its clock
// reads must not take the pause for a sleep of the system, which would
// throw away the block under way.
#include "platform/linux/SleepClock.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{

// The cores this process may run on, which a CPU set (taskset, a
// container's limit) can make fewer than the machine has.
unsigned UsableCores()
{
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) != 0)
        return std::max(1u, std::thread::hardware_concurrency());
    return std::max(1, CPU_COUNT(&cores));
}

TEST(SleepWatch, APreemptedThreadSeesNoSleepInTwentyMillionChecks)
{
    // As many spinning threads as usable cores: the checking thread is
    // preempted over and over, between any two of its reads.
    std::atomic<bool> spinning{true};
    std::vector<std::thread> busy;
    for (unsigned i = 0; i < UsableCores(); ++i)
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
