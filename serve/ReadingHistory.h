// What the server tells of the readings: every cycle of the last hour,
// minute aggregates for a week, statistics and counters for the whole run.
// Fed and read on the server's own thread only, so it has no locks.
#pragma once

#include "record/ReadingLog.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

using TTime = std::chrono::system_clock::time_point;

// The good readings of a stretch of cycles. Each good reading counts for
// the time since the cycle before it (the block it ended and the work
// after it), at least 1 ms and at most MaxCycleWeight, so that a pause of
// the meter does not make one reading outweigh all others; the first cycle
// of the run counts for FirstCycleWeight.
struct TReadingSummary {
    std::uint64_t Cycles = 0;
    std::uint64_t Good = 0;
    std::optional<double> Min, Max, Mean; // none without a good reading
    std::optional<double> GoodShare;      // Good / Cycles; none without cycles
};

// One minute of cycles, from Start to Start + 1 min.
struct TMinuteAggregate {
    TTime Start;
    std::uint64_t Cycles = 0;
    std::uint64_t Good = 0;
    std::optional<double> Min, Max, Mean;
};

struct TStatusCounts {
    std::uint64_t Ok = 0, NoData = 0, DeviceError = 0;
};

class TReadingHistory
{
public:
    static constexpr auto RowSpan = std::chrono::hours{1};
    static constexpr auto MinuteSpan = std::chrono::hours{24 * 7};
    // Bounds that hold even where the clock jumps back and the times alone
    // would keep everything: ten cycles a second for the hour, and the
    // week's minutes.
    static constexpr std::size_t MaxRows = 36000;
    static constexpr std::size_t MaxMinutes = 7 * 24 * 60 + 1;
    static constexpr auto MaxCycleWeight = std::chrono::seconds{2};
    static constexpr auto FirstCycleWeight = std::chrono::seconds{1};

    void Add(const TLogRow& Row);

    const std::optional<TLogRow>& Last() const { return LastRow; }
    const std::optional<TLogRow>& LastGood() const { return LastGoodRow; }
    // The kept rows (the last hour) whose time, to the millisecond as the
    // answers write it, is after Since; all without.
    std::vector<TLogRow> RowsAfter(std::optional<TTime> Since) const;
    // The closed minute aggregates that end after Since and before the kept
    // rows begin, oldest first: with RowsAfter, the whole week once.
    std::vector<TMinuteAggregate> MinutesAfter(std::optional<TTime> Since) const;

    TReadingSummary SinceStart() const;
    TReadingSummary LastMinute() const { return Window(std::chrono::minutes{1}); }
    TReadingSummary LastHour() const { return Window(RowSpan); }
    const TStatusCounts& Counts() const { return StatusCounts; }

private:
    struct TAccumulator {
        std::uint64_t Cycles = 0, Good = 0;
        double Min = 0, Max = 0, WeightedSum = 0, Weight = 0;
        void Add(const TLogRow& Row, double WeightSeconds);
        TReadingSummary Summary() const;
    };
    struct TKeptRow {
        TLogRow Row;
        double WeightSeconds;
    };

    double WeightOf(const TLogRow& Row) const;
    TReadingSummary Window(std::chrono::seconds Span) const;
    void CloseMinute();

    std::deque<TKeptRow> Rows;
    std::deque<TMinuteAggregate> Minutes;
    std::optional<TTime> OpenMinuteStart;
    TAccumulator OpenMinute, Run;
    std::optional<TLogRow> LastRow, LastGoodRow;
    TStatusCounts StatusCounts;
};
