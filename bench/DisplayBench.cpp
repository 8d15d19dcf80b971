// Painting a meter face, moving the needle, and a whole cycle's work
// besides the recording (measurement and display of one block).
#include "app/TALVEK1p.h"
#include "capture/Vzorky.h"
#include "display/DisplayVariables.h"

#include <benchmark/benchmark.h>

#include <cmath>

static void PaintFace(benchmark::State& state)
{
    for (auto _ : state)
        Form1->DrawScale500();
}
BENCHMARK(PaintFace)->Unit(benchmark::kMillisecond);

static void MoveNeedle(benchmark::State& state)
{
    Form1->DrawScale100();
    int target = 100;
    for (auto _ : state) {
        NeedleTarget = target;
        Form1->DrawNeedle();
        NeedleShown = target;
        target = target == 100 ? 700 : 100;
    }
}
BENCHMARK(MoveNeedle)->Unit(benchmark::kMicrosecond);

// A sine of varying amplitude within one range: digits and needle change,
// the face stays.
static void CycleWorkBesidesRecording(benchmark::State& state)
{
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double amplitude = 700 + (step++ % 50);
        for (int w = 0; w <= 20000; w += 2)
            SampleStore[w] =
                static_cast<std::uint16_t>(std::lround(amplitude * std::sin(w * 0.0071)));
        state.ResumeTiming();
        Form1->MeasureAmplitude();
    }
}
BENCHMARK(CycleWorkBesidesRecording)->Unit(benchmark::kMicrosecond);
