// The main window on the offscreen platform, then the benchmarks.
#include "app/TALVEK1p.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    StartPlatform(argc, argv);
    Application->CreateForm(Form1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
