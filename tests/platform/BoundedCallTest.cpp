#include "platform/linux/BoundedCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

namespace {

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

} // namespace
