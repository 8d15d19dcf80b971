/*
 * Exercises FinishesWithin, which runs a call under a time bound and returns true if it ended in
 * time, false if it was given up. A call given up on keeps running, so the tests hold one back
 * with a promise, let it go later and watch what it still does. Whatever such a call touches is
 * held by shared_ptr or is static, as the call can outlive the test's own frame.
 */
#include "platform/linux/BoundedCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;

TEST(BoundedCall, ACallThatReturnsIsWaitedFor)
{
    auto result = std::make_shared<int>(0);
    EXPECT_TRUE(FinishesWithin(1000ms, [result] { *result = 42; }));
    EXPECT_EQ(*result, 42);
}

TEST(BoundedCall, ACallThatHangsIsGivenUpAfterTheBound)
{
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(FinishesWithin(200ms, [released, ended] {
        released.wait();
        *ended = true;
    }));
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 2000ms);
    EXPECT_FALSE(*ended);
    // The abandoned call goes on by itself once it can.
    release->set_value();
    for (int i = 0; i < 100 && !*ended; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(*ended);
}

TEST(BoundedCall, TheLatePartRunsOnlyAfterACallGivenUpOn)
{
    // Has to stay 0 through the first call, which ends in time; only the second may add to it, so
    // 1 at the end covers both.
    auto ran = std::make_shared<std::atomic<int>>(0);
    EXPECT_TRUE(FinishesWithin(
        1000ms, [] {}, [ran] { ++*ran; }));

    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto undone = std::make_shared<std::promise<void>>();
    std::future<void> undoneSeen = undone->get_future();
    EXPECT_FALSE(FinishesWithin(
        100ms, [released] { released.wait(); },
        [ran, undone] {
            // Counted before the promise is set, so that the count is in place once undoneSeen is
            // ready.
            ++*ran;
            undone->set_value();
        }));
    release->set_value();
    ASSERT_EQ(undoneSeen.wait_for(2000ms), std::future_status::ready);
    EXPECT_EQ(*ran, 1);
}

TEST(BoundedCall, CallsSharingALockRunOneAtATimeWithTheirLateParts)
{
    static std::mutex serial; // outlives the threads that hold it
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto order = std::make_shared<std::vector<std::string>>();
    auto orderGuard = std::make_shared<std::mutex>();
    auto note = [order, orderGuard](const char* What) {
        std::lock_guard<std::mutex> lock(*orderGuard);
        order->push_back(What);
    };
    EXPECT_FALSE(FinishesWithin(
        100ms, [released] { released.wait(); }, [note] { note("late"); }, &serial));
    // Waits behind the stuck call and its late part.
    EXPECT_FALSE(FinishesWithin(
        100ms, [note] { note("next"); }, nullptr, &serial));
    // Only now can the first call end, when both waits have already timed out. "next" coming after
    // "late" shows that the lock is held through the late part too.
    release->set_value();
    for (int i = 0; i < 200; ++i) {
        {
            // Held only for the check: kept through the sleep, it would block the very notes being
            // waited for.
            std::lock_guard<std::mutex> lock(*orderGuard);
            if (order->size() == 2)
                break;
        }
        std::this_thread::sleep_for(10ms);
    }
    std::lock_guard<std::mutex> lock(*orderGuard);
    EXPECT_EQ(*order, (std::vector<std::string>{"late", "next"}));
}

} // namespace
