// The server's work per measuring cycle: what Publish costs the measuring
// thread, and what the server's thread does with a row and for a client.
#include "serve/BlockHandOff.h"
#include "serve/FieldSpan.h"
#include "serve/HttpServer.h"
#include "serve/Metrics.h"
#include "serve/ReadingHistory.h"
#include "serve/ReadingJson.h"
#include "serve/SpectrumJson.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace
{

TLogRow Row(int I)
{
    TLogRow row;
    row.Time = std::chrono::system_clock::time_point{} + std::chrono::hours{24 * 365 * 57} +
               std::chrono::milliseconds{250 * I};
    row.Reading = 50 + I % 7;
    row.Shown = "50";
    row.Unit = "mT";
    row.Range = 100;
    row.Frequency = "50Hz";
    row.Calibration = 1.07;
    return row;
}

// The measuring thread's cost, with the server taking the rows meanwhile.
void PublishToARunningServer(benchmark::State& state)
{
    TServeServer server("bench");
    std::string error;
    if (!server.Start(TServeAddress{}, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    int i = 0;
    for (auto _ : state)
        server.Publish(Row(i++));
    server.Stop();
}
BENCHMARK(PublishToARunningServer)->Unit(benchmark::kMicrosecond);

void AddARowToAFullHistory(benchmark::State& state)
{
    TReadingHistory history;
    int i = 0;
    for (; i < 4 * 3600; ++i)
        history.Add(Row(i));
    for (auto _ : state)
        history.Add(Row(i++));
}
BENCHMARK(AddARowToAFullHistory)->Unit(benchmark::kMicrosecond);

void OneCycleAsJson(benchmark::State& state)
{
    const TLogRow row = Row(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(CycleJson(row));
}
BENCHMARK(OneCycleAsJson)->Unit(benchmark::kMicrosecond);

// An hour at four cycles a second, and the week's minutes before it.
void AWeeksHistoryAsJson(benchmark::State& state)
{
    TReadingHistory history;
    for (int i = 0; i < 4 * 3600 * 24 * 7; i += 40)
        history.Add(Row(i));
    for (int i = 4 * 3600 * 24 * 7; i < 4 * 3600 * 24 * 7 + 4 * 3600; ++i)
        history.Add(Row(i));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            HistoryJson(history.RowsAfter(std::nullopt), history.MinutesAfter(std::nullopt)));
}
BENCHMARK(AWeeksHistoryAsJson)->Unit(benchmark::kMillisecond);

void StatisticsAndMetricsOfAFullHistory(benchmark::State& state)
{
    TReadingHistory history;
    for (int i = 0; i < 4 * 3600; ++i)
        history.Add(Row(i));
    for (auto _ : state) {
        benchmark::DoNotOptimize(StatisticsJson(history));
        benchmark::DoNotOptimize(MetricsText(history, "1.1.0"));
    }
}
BENCHMARK(StatisticsAndMetricsOfAFullHistory)->Unit(benchmark::kMicrosecond);

// The heap that a full history holds: a week of minutes, then an hour of
// cycles at the block's rhythm (226.77 ms), as the server keeps them.
void HeapOfAFullHistory(benchmark::State& state)
{
    constexpr auto Block = std::chrono::microseconds{226770};
    const TTime start = Row(0).Time;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        auto history = std::make_unique<TReadingHistory>();
        TLogRow row = Row(0);
        const TTime hourBefore = start + TReadingHistory::MinuteSpan;
        for (row.Time = start; row.Time < hourBefore; row.Time += std::chrono::seconds{20})
            history->Add(row);
        const TTime end = hourBefore + TReadingHistory::RowSpan;
        for (; row.Time < end; row.Time += Block)
            history->Add(row);
        state.counters["rows"] = double(history->RowsAfter(std::nullopt).size());
        state.counters["minutes"] = double(history->MinutesAfter(std::nullopt).size());
        state.counters["heap_MiB"] = double(mallinfo2().uordblks - before) / (1 << 20);
    }
}
BENCHMARK(HeapOfAFullHistory)->Iterations(1)->Unit(benchmark::kMillisecond);

// A block of mains with its third harmonic, in uT, the K-th of blocks that
// follow each other.
TServedBlock FieldBlock(long K)
{
    TServedBlock block;
    block.Samples.resize(10001);
    for (std::size_t i = 0; i < block.Samples.size(); ++i) {
        const double t = static_cast<double>(K * 10001 + static_cast<long>(i)) / FieldSampleRate;
        block.Samples[i] = static_cast<float>(60 * std::sin(2 * std::numbers::pi * 50 * t) +
                                              10 * std::sin(2 * std::numbers::pi * 150 * t));
    }
    block.Follows = K > 0;
    return block;
}

// What the measuring thread pays to hand its block over: a copy into a
// slot of the ring, which the server (here, untimed) empties.
void HandABlockOver(benchmark::State& state)
{
    TBlockHandOff handOff;
    const TServedBlock block = FieldBlock(0);
    std::size_t pushed = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(handOff.Push(block.Samples, true, {}));
        if (++pushed % TBlockHandOff::Capacity == 0) {
            state.PauseTiming();
            handOff.Take([](const TServedBlock& Taken) { benchmark::DoNotOptimize(&Taken); });
            state.ResumeTiming();
        }
    }
}
BENCHMARK(HandABlockOver)->Unit(benchmark::kMicrosecond);

// /api/v1/spectrum?seconds=S on the server's thread after a new block:
// the look over the span made anew, and its text.
void SpectrumAfterANewBlock(benchmark::State& state)
{
    const double seconds = static_cast<double>(state.range(0));
    TFieldSpan span;
    long k = 0;
    for (; k < 50; ++k)
        span.Add(FieldBlock(k));
    const TServedBlock next = FieldBlock(k);
    std::size_t bytes = 0;
    for (auto _ : state) {
        span.Add(next); // new samples, though the same: the look is made anew
        const TFieldLook* look = span.Look(seconds);
        const std::string text = SpectrumJson(*look);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["answer_KiB"] = double(bytes) / 1024;
}
BENCHMARK(SpectrumAfterANewBlock)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

// The same look asked again before the next block: its text alone.
void SpectrumOfTheSameSpanAgain(benchmark::State& state)
{
    TFieldSpan span;
    for (long k = 0; k < 50; ++k)
        span.Add(FieldBlock(k));
    for (auto _ : state)
        benchmark::DoNotOptimize(SpectrumJson(*span.Look(LongestLook)));
}
BENCHMARK(SpectrumOfTheSameSpanAgain)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
