/*
 * Checks the ring that passes log rows from one writer to one reader, first on a single thread at
 * its full and empty limits, then with the two sides on threads of their own. Push reports a full
 * ring by returning false, and Take appends all it finds to the caller's vector.
 */
#include "serve/RowHandOff.h"

#include "Rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace
{

using namespace std::chrono;
using namespace serve_test;

const auto T0 = Utc(2026, 12, 16, 10, 0, 0);

TEST(RowHandOff, AFullRingDropsTheNewRowAndTakesAgainAfterATake)
{
    auto ring = std::make_unique<TRowHandOff>();
    std::vector<TLogRow> taken;
    // Three rounds, so that the indices go round the ring.
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < TRowHandOff::Capacity; ++i)
            ASSERT_TRUE(ring->Push(Good(T0, static_cast<double>(i)))) << i;
        // The reading -1 belongs to no accepted row, so the comparison below would reveal it if
        // the refused row had replaced one in the ring.
        EXPECT_FALSE(ring->Push(Good(T0, -1))) << "round " << round;
        taken.clear();
        ring->Take(taken);
        ASSERT_EQ(taken.size(), TRowHandOff::Capacity);
        for (std::size_t i = 0; i < taken.size(); ++i)
            ASSERT_EQ(taken[i].Reading, static_cast<double>(i));
        // Take appends, and takes nothing twice.
        ring->Take(taken);
        EXPECT_EQ(taken.size(), TRowHandOff::Capacity);
    }
}

// A writer and a reader on threads of their own: every row once, in order.
TEST(RowHandOff, EveryRowOnceAndInOrderBetweenTwoThreads)
{
    auto ring = std::make_unique<TRowHandOff>();
    constexpr int Rows = 200000;
    std::thread writer([&] {
        for (int i = 0; i < Rows; ++i) {
            TLogRow row = Good(T0 + milliseconds{i}, i);
            // The text, the reading and the time all derive from i, so a row mixed from two pushes
            // would fail one of the reader's comparisons.
            row.Shown = std::to_string(i);
            // A full ring drops the row, so the same one is offered until it is taken; otherwise
            // the reader would find a gap.
            while (!ring->Push(row))
                std::this_thread::yield();
        }
    });
    std::vector<TLogRow> taken;
    int next = 0;
    const auto until = steady_clock::now() + 60s;
    while (next < Rows && steady_clock::now() < until) {
        // Take appends, so without clearing, the rows of the previous batch would be compared
        // again with numbers already passed.
        taken.clear();
        ring->Take(taken);
        for (const TLogRow& row : taken) {
            ASSERT_EQ(row.Reading, next);
            ASSERT_EQ(row.Shown, std::to_string(next));
            ASSERT_EQ(row.Time, T0 + milliseconds{next});
            ++next;
        }
    }
    writer.join();
    EXPECT_EQ(next, Rows);
}

} // namespace
