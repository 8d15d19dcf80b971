// The amplitude measurement of one block.
#include "app/TALVEK1p.h"
#include "capture/Vzorky.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

// Times MeasureAmplitude on one sine held in SampleStore; main creates the window first, because
// the benchmark calls through Form1.
static void MeasureAmplitudeOfOneBlock(benchmark::State& state)
{
    // Even and odd words alike are filled, about 22.6 periods in all (20000 * 0.0071 / 2 pi).
    for (int w = 0; w <= 20000; ++w)
        SampleStore[w] = static_cast<std::uint16_t>(std::lround(12000 * std::sin(w * 0.0071)));
    for (auto _ : state)
        Form1->MeasureAmplitude();
}
BENCHMARK(MeasureAmplitudeOfOneBlock)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Must precede StartPlatform, so that Qt starts without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    StartPlatform(argc, argv);
    Application->CreateForm(Form1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
