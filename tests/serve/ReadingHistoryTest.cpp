#include "serve/ReadingHistory.h"

#include "serve/RequestTarget.h"

#include "Rows.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{

using namespace std::chrono;
using namespace serve_test;

const auto T0 = Utc(2026, 12, 16, 10, 0, 0);

// A cycle at T0 + At: a reading, or none (NaN) for a failed one.
struct Cycle {
    milliseconds At;
    std::optional<double> Reading;
    TCycleStatus Status = TCycleStatus::Ok;
};

struct Expected {
    std::optional<double> Min, Mean, Max, Share;
    std::uint64_t Cycles, Good;
};

void ExpectSummary(const TReadingSummary& Summary, const Expected& E, const std::string& What)
{
    EXPECT_EQ(Summary.Cycles, E.Cycles) << What;
    EXPECT_EQ(Summary.Good, E.Good) << What;
    EXPECT_EQ(Summary.Min, E.Min) << What;
    EXPECT_EQ(Summary.Max, E.Max) << What;
    ASSERT_EQ(Summary.Mean.has_value(), E.Mean.has_value()) << What;
    if (E.Mean) {
        EXPECT_NEAR(*Summary.Mean, *E.Mean, 1e-9) << What;
    }
    ASSERT_EQ(Summary.GoodShare.has_value(), E.Share.has_value()) << What;
    if (E.Share) {
        EXPECT_NEAR(*Summary.GoodShare, *E.Share, 1e-12) << What;
    }
}

struct SummaryCase {
    const char* Name;
    std::vector<Cycle> Cycles;
    Expected SinceStart, LastMinute;
};

TEST(ReadingHistory, StatisticsOfTheGoodReadingsWeightedByTheirTime)
{
    constexpr auto NoData = TCycleStatus::NoData;
    constexpr auto DeviceError = TCycleStatus::DeviceError;
    const SummaryCase cases[] = {
        {"nothing yet", {}, {{}, {}, {}, {}, 0, 0}, {{}, {}, {}, {}, 0, 0}},
        // The first counts for 1 s, the others for the 0.5 s since the one before.
        {"regular cycles",
         {{0ms, 10}, {500ms, 20}, {1000ms, {}, NoData}, {1500ms, 40}},
         {10, (10 * 1.0 + 20 * 0.5 + 40 * 0.5) / 2.0, 40, 0.75, 4, 3},
         {10, 20, 40, 0.75, 4, 3}},
        // A reading after a pause counts for 2 s at most.
        {"a gap",
         {{0ms, 10}, {300s, 40}},
         {10, (10 * 1.0 + 40 * 2.0) / 3.0, 40, 1.0, 2, 2},
         {40, 40, 40, 1.0, 1, 1}},
        // Cycles of irregular length weigh by their length.
        {"irregular cycles",
         {{0ms, 0}, {250ms, 8}, {1250ms, 4}},
         {0, (0 * 1.0 + 8 * 0.25 + 4 * 1.0) / 2.25, 8, 1.0, 3, 3},
         {0, (0 * 1.0 + 8 * 0.25 + 4 * 1.0) / 2.25, 8, 1.0, 3, 3}},
        // The last minute failed: no reading to tell of, but its cycles count.
        {"a failed last minute",
         {{0ms, 5}, {61s, {}, DeviceError}, {62s, {}, NoData}},
         {5, 5, 5, 1.0 / 3, 3, 1},
         {{}, {}, {}, 0.0, 2, 0}},
        {"nothing but failures",
         {{0ms, {}, NoData}, {1s, {}, DeviceError}},
         {{}, {}, {}, 0.0, 2, 0},
         {{}, {}, {}, 0.0, 2, 0}},
        // Equal readings have that reading as their mean.
        {"equal readings",
         {{0ms, 0.1}, {333ms, 0.1}, {999ms, 0.1}, {1001ms, 0.1}},
         {0.1, 0.1, 0.1, 1.0, 4, 4},
         {0.1, 0.1, 0.1, 1.0, 4, 4}},
    };
    for (const SummaryCase& c : cases) {
        TReadingHistory history;
        for (const Cycle& cycle : c.Cycles)
            history.Add(cycle.Reading ? Good(T0 + cycle.At, *cycle.Reading)
                                      : Failed(T0 + cycle.At, cycle.Status));
        ExpectSummary(history.SinceStart(), c.SinceStart, std::string(c.Name) + ", since start");
        ExpectSummary(history.LastMinute(), c.LastMinute, std::string(c.Name) + ", last minute");
        if (c.Cycles.empty()) {
            EXPECT_FALSE(history.Last());
        } else {
            EXPECT_EQ(history.Last()->Time, T0 + c.Cycles.back().At) << c.Name;
        }
    }
}

TEST(ReadingHistory, CountsByStatusAndTheLastGoodRow)
{
    TReadingHistory history;
    history.Add(Good(T0, 1));
    history.Add(Good(T0 + 1s, 2));
    history.Add(Failed(T0 + 2s, TCycleStatus::NoData));
    history.Add(Failed(T0 + 3s, TCycleStatus::DeviceError));
    history.Add(Failed(T0 + 4s, TCycleStatus::DeviceError));
    EXPECT_EQ(history.Counts().Ok, 2u);
    EXPECT_EQ(history.Counts().NoData, 1u);
    EXPECT_EQ(history.Counts().DeviceError, 2u);
    EXPECT_EQ(history.Last()->Status, TCycleStatus::DeviceError);
    EXPECT_EQ(history.LastGood()->Reading, 2);
    EXPECT_EQ(history.LastGood()->Time, T0 + 1s);
}

// Three hours of a cycle every 10 s, across midnight: the last hour's rows
// and, before them, one aggregate per minute, meeting at a minute's start.
TEST(ReadingHistory, RowsOfTheLastHourThenMinutesAcrossADayChange)
{
    const auto start = Utc(2026, 12, 31, 22, 30, 0);
    TReadingHistory history;
    for (int i = 0; i < 3 * 360; ++i) {
        const auto time = start + seconds{10 * i};
        // The first cycle of every minute fails.
        history.Add(i % 6 == 0 ? Failed(time, TCycleStatus::NoData) : Good(time, i % 6));
    }
    const auto last = start + seconds{10 * (3 * 360 - 1)}; // 01:29:50
    const std::vector<TLogRow> rows = history.RowsAfter(std::nullopt);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().Time, last);
    EXPECT_EQ(rows.front().Time, Utc(2027, 1, 1, 0, 29, 0)) << "the whole minute an hour back";

    const std::vector<TMinuteAggregate> minutes = history.MinutesAfter(std::nullopt);
    ASSERT_EQ(minutes.size(), 119u); // 22:30 to 00:28
    for (std::size_t m = 0; m < minutes.size(); ++m) {
        EXPECT_EQ(minutes[m].Start, start + std::chrono::minutes{m});
        EXPECT_EQ(minutes[m].Cycles, 6u);
        EXPECT_EQ(minutes[m].Good, 5u);
        EXPECT_EQ(minutes[m].Min, 1);
        EXPECT_EQ(minutes[m].Max, 5);
        // Every reading counts for the same 2 s, the most one may.
        ASSERT_TRUE(minutes[m].Mean);
        EXPECT_NEAR(*minutes[m].Mean, 3.0, 1e-12);
    }
    EXPECT_EQ(minutes.back().Start + std::chrono::minutes{1}, rows.front().Time);

    // Since a time: the rows after it, the minutes that end after it.
    const auto since = Utc(2026, 12, 31, 23, 59, 30);
    const auto later = history.MinutesAfter(since);
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later.front().Start, Utc(2026, 12, 31, 23, 59, 0));
    EXPECT_EQ(later.back().Start, minutes.back().Start);
    EXPECT_TRUE(history.MinutesAfter(last).empty());
    const auto recent = history.RowsAfter(last - 15s);
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].Time, last - 10s);
    EXPECT_TRUE(history.RowsAfter(last).empty());

    // The last hour and the run.
    EXPECT_EQ(history.LastHour().Cycles, 360u);
    EXPECT_EQ(history.SinceStart().Cycles, 1080u);
    EXPECT_EQ(history.SinceStart().Good, 900u);
}

// A client that polls passes the time of the last cycle it has as the
// answer wrote it, to the millisecond, though the cycle's own time has
// more digits: that cycle is not given again, the next one is.
TEST(ReadingHistory, RowsAfterATimeAtThePrecisionOfItsText)
{
    TReadingHistory history;
    const auto first = T0 + 347ms + 812us;
    const auto second = first + 226ms + 757us;
    history.Add(Good(first, 1));
    const auto polled = ParseIsoTime(FormatLogTime(first));
    ASSERT_TRUE(polled);
    EXPECT_TRUE(history.RowsAfter(polled).empty()) << FormatLogTime(first);

    history.Add(Good(second, 2));
    const auto rows = history.RowsAfter(polled);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Time, second);
    EXPECT_TRUE(history.RowsAfter(ParseIsoTime(FormatLogTime(second))).empty());
    // A time between the two, with more digits than the record's.
    EXPECT_EQ(history.RowsAfter(ParseIsoTime("2026-12-16T10:00:00.400123456Z")).size(), 1u);
    EXPECT_EQ(history.RowsAfter(ParseIsoTime("2026-12-16T10:00:00.347999999Z")).size(), 1u);
    EXPECT_EQ(history.RowsAfter(ParseIsoTime("2026-12-16T10:00:00.346999999Z")).size(), 2u);
}

TEST(ReadingHistory, AWeekOfMinutesAndAnHourOfRowsAreKept)
{
    TReadingHistory history;
    const auto start = Utc(2026, 12, 1, 0, 0, 0);
    const int cycles = 8 * 24 * 60; // a cycle a minute for eight days
    for (int i = 0; i < cycles; ++i)
        history.Add(Good(start + std::chrono::minutes{i}, i));
    const auto last = start + std::chrono::minutes{cycles - 1};
    const auto rows = history.RowsAfter(std::nullopt);
    EXPECT_EQ(rows.size(), 61u);
    const auto minutes = history.MinutesAfter(std::nullopt);
    ASSERT_FALSE(minutes.empty());
    EXPECT_EQ(minutes.front().Start, last - hours{24 * 7});
    EXPECT_EQ(minutes.back().Start + std::chrono::minutes{1}, rows.front().Time);
    EXPECT_EQ(history.SinceStart().Cycles, static_cast<std::uint64_t>(cycles));
    EXPECT_EQ(history.SinceStart().Min, 0);
}

// Where the clock jumps back, the times alone would keep every row: the
// number of rows is bounded too.
TEST(ReadingHistory, RowsStayBoundedWhenTheClockJumpsBack)
{
    TReadingHistory history;
    history.Add(Good(T0 + hours{24}, 1));
    for (std::size_t i = 0; i < TReadingHistory::MaxRows + 500; ++i)
        history.Add(Good(T0 + milliseconds{100 * i}, 2));
    EXPECT_EQ(history.RowsAfter(std::nullopt).size(), TReadingHistory::MaxRows);
}

} // namespace
