/*
 * Keeps the cycles in three grains: single rows, closed minutes, and totals for the run. Add works
 * out a row's weight once, from the gap to the row before it, and the open minute, the run and the
 * kept row all use that same weight. It then trims both deques from the front. The queries only
 * read: they copy out what is asked for or sum the kept rows anew.
 */
#include "serve/ReadingHistory.h"

#include <algorithm>

namespace
{

using namespace std::chrono;

TTime MinuteOf(TTime Time)
{
    return floor<minutes>(Time);
}

} // namespace

void TReadingHistory::TAccumulator::Add(const TLogRow& Row, double WeightSeconds)
{
    ++Cycles;
    if (Row.Status != TCycleStatus::Ok)
        return;
    // Tested before Good is raised: the first good reading has to replace the initial 0, which
    // would otherwise stand as the minimum of positive readings.
    Min = Good == 0 ? Row.Reading : std::min(Min, Row.Reading);
    Max = Good == 0 ? Row.Reading : std::max(Max, Row.Reading);
    ++Good;
    WeightedSum += Row.Reading * WeightSeconds;
    Weight += WeightSeconds;
}

TReadingSummary TReadingHistory::TAccumulator::Summary() const
{
    TReadingSummary summary;
    summary.Cycles = Cycles;
    summary.Good = Good;
    if (Good > 0) {
        summary.Min = Min;
        // Weight is above zero here, as WeightOf gives 1 ms at least. Readings of 10 over 1 s and
        // 20 over 2 s give 50 / 3, about 16.67.
        summary.Max = Max;
        // The mean of equal readings is that reading, whatever rounding
        // the weighted sum took.
        summary.Mean = std::clamp(WeightedSum / Weight, Min, Max);
    }
    if (Cycles > 0)
        summary.GoodShare = static_cast<double>(Good) / static_cast<double>(Cycles);
    return summary;
}

// Must run before Add replaces LastRow. The row before counts even if it failed. A gap of 0.5 s
// weighs 0.5, a pause of 5 s weighs 2, and a clock set back gives 0.001 instead of a negative
// weight.
double TReadingHistory::WeightOf(const TLogRow& Row) const
{
    if (!LastRow)
        return duration<double>(FirstCycleWeight).count();
    const duration<double> since = Row.Time - LastRow->Time;
    return std::clamp(since.count(), 0.001, duration<double>(MaxCycleWeight).count());
}

// Needs OpenMinuteStart to be set, and leaves it for Add to move on.
void TReadingHistory::CloseMinute()
{
    TMinuteAggregate minute;
    minute.Start = *OpenMinuteStart;
    const TReadingSummary summary = OpenMinute.Summary();
    minute.Cycles = summary.Cycles;
    minute.Good = summary.Good;
    minute.Min = summary.Min;
    minute.Max = summary.Max;
    minute.Mean = summary.Mean;
    Minutes.push_back(minute);
    OpenMinute = {};
}

void TReadingHistory::Add(const TLogRow& Row)
{
    const double weight = WeightOf(Row);
    const TTime minute = MinuteOf(Row.Time);
    // Any other minute closes the open one, an earlier one too when the clock is set back. Minutes
    // in which no cycle fell get no aggregate.
    if (OpenMinuteStart && *OpenMinuteStart != minute)
        CloseMinute();
    OpenMinuteStart = minute;
    OpenMinute.Add(Row, weight);
    Run.Add(Row, weight);

    switch (Row.Status) {
    case TCycleStatus::Ok:
        ++StatusCounts.Ok;
        LastGoodRow = Row;
        break;
    case TCycleStatus::NoData:
        ++StatusCounts.NoData;
        break;
    case TCycleStatus::DeviceError:
        ++StatusCounts.DeviceError;
        break;
    }
    LastRow = Row;

    // Whole minutes are kept, so that the rows and the minute aggregates
    // meet at a minute's start.
    Rows.push_back({Row, weight});
    // A row at 11:15:30 keeps the rows from 10:15:00 on. The row just added is never older than
    // firstKept, so Rows does not run empty and front() stays valid.
    const TTime firstKept = minute - RowSpan;
    while (Rows.size() > MaxRows || MinuteOf(Rows.front().Row.Time) < firstKept)
        Rows.pop_front();
    const TTime firstMinute = minute - MinuteSpan;
    while (!Minutes.empty() && (Minutes.size() > MaxMinutes || Minutes.front().Start < firstMinute))
        Minutes.pop_front();
}

std::vector<TLogRow> TReadingHistory::RowsAfter(std::optional<TTime> Since) const
{
    // A row's time as its text gives it, to the millisecond: a client that
    // passes the time of the last row it has does not get that row again.
    std::vector<TLogRow> rows;
    // Goes through all rows, as their times need not ascend if the clock was set back.
    for (const TKeptRow& kept : Rows)
        if (!Since || floor<milliseconds>(kept.Row.Time) > *Since)
            rows.push_back(kept.Row);
    return rows;
}

std::vector<TMinuteAggregate> TReadingHistory::MinutesAfter(std::optional<TTime> Since) const
{
    std::vector<TMinuteAggregate> minutes;
    if (Rows.empty())
        return minutes;
    const TTime rowsBegin = MinuteOf(Rows.front().Row.Time);
    // With the first kept row in 10:15, minutes up to 10:14 are given. A Since of 10:14:30 still
    // gets the minute 10:14, which ends after it.
    for (const TMinuteAggregate& minute : Minutes)
        if (minute.Start < rowsBegin && (!Since || minute.Start + std::chrono::minutes{1} > *Since))
            minutes.push_back(minute);
    return minutes;
}

TReadingSummary TReadingHistory::SinceStart() const
{
    return Run.Summary();
}

// Reaches back from the last row's time, not from the present, so the result stays the same until
// the next cycle. A row exactly Span old is left out.
TReadingSummary TReadingHistory::Window(std::chrono::seconds Span) const
{
    TAccumulator window;
    if (LastRow) {
        const TTime from = LastRow->Time - Span;
        for (const TKeptRow& kept : Rows)
            if (kept.Row.Time > from)
                window.Add(kept.Row, kept.WeightSeconds);
    }
    return window.Summary();
}
