// The amplitude and frequency measurement of one block.
#include "app/TALVEK1p.h"
#include "capture/Vzorky.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

// Times both measurements on a sine that FillSine writes to SampleStore; Form1 must exist before
// they run.
void FillSine(double Hertz)
{
    // Only even words are written, 10001 of them; a negative sample keeps its 16-bit pattern,
    // -12000 becoming 53536.
    for (int f = 0; f <= 10000; ++f)
        SampleStore[2 * f] = static_cast<std::uint16_t>(
            static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * M_PI * Hertz * f / 44100))));
}

void MeasureAmplitudeOfOneBlock(benchmark::State& state)
{
    FillSine(50);
    for (auto _ : state)
        Form1->MeasureAmplitude();
}
BENCHMARK(MeasureAmplitudeOfOneBlock)->Unit(benchmark::kMicrosecond);

// 150 Hz: above 100 Hz, so both passes run.
void MeasureFrequencyBothPasses(benchmark::State& state)
{
    FillSine(150);
    // Runs once, ahead of the timed loop, so its cost stays out of the result.
    Form1->MeasureAmplitude();
    for (auto _ : state)
        Form1->MeasureFrequency();
}
BENCHMARK(MeasureFrequencyBothPasses)->Unit(benchmark::kMicrosecond);

} // namespace
