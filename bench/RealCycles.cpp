// Runs the program's own measuring cycle from its message loop through a
// private sound server and prints: the cycle period as a ratio to the
// block's duration (the mean over the run, and the median of the cycles,
// which the server's delivery in pieces rounds up or down), the processor
// time of the whole process as a share of one core, the time from start to
// the first reading shown, and the resident memory and open descriptors
// after 10 cycles and at the end. With LOG the cycles also keep a record of
// their readings there, as --log LOG does.
//   bench_real_cycles [CYCLES [pulseaudio|pipewire [LOG]]]   (50, pulseaudio)
// Built for Windows it records from whatever device 0 is; bench_wine_cycles
// runs it under Wine with the private server.
#include "app/StartOptions.h"
#include "app/TALVEK1p.h"
#include "bench/Resources.h"
#ifndef _WIN32
#include "support/PulseServer.h"
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

namespace
{

constexpr double BlockMs = 40002.0 / 176400.0 * 1000.0; // 226.77 ms

} // namespace

int main(int argc, char** argv)
{
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 50;
#ifndef _WIN32
    if (argc > 2)
        setenv("TALVEK_TEST_SERVER", argv[2], 1);
    PulseServer server;
    std::printf("server: %s\n", NameOf(server.Kind));
    if (!server.Start()) {
        std::fprintf(stderr, "the private audio server did not start\n");
        return 1;
    }
    server.Feed({"sine", "50", "10000"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
#endif

    TStartOptions options;
    if (argc > 3 &&
        ReadCommandLine({"talvek", "--log", argv[3]}, options, std::cout, std::cerr) >= 0)
        return 2;
    std::printf("record: %s\n", argc > 3 ? argv[3] : "none");

    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
#ifndef _WIN32
    if (!getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
    StartPlatform(argc, argv);
    Application->Initialize();
    Application->CreateForm(Form1);

    std::vector<Clock::time_point> starts;
    double cpuAtFirst = 0;
    long residentAt10 = 0;
    int descriptorsAt10 = 0;
    TIdleEvent cycle = Application->OnIdle;
    Application->OnIdle = [&](TObject* Sender, bool& Done) {
        starts.push_back(Clock::now());
        if (starts.size() == 2)
            std::printf("start to first reading shown: %.0f ms\n",
                        std::chrono::duration<double, std::milli>(starts[1] - started).count());
        if (starts.size() == 11) {
            residentAt10 = ResidentKiB();
            descriptorsAt10 = OpenDescriptors();
        }
        if (starts.size() == 1)
            cpuAtFirst = CpuSeconds();
        if (starts.size() > static_cast<size_t>(cycles)) {
            double cpu = CpuSeconds() - cpuAtFirst;
            double wall = std::chrono::duration<double>(starts.back() - starts.front()).count();
            std::vector<double> periods;
            // The first cycle also connects to the server and sets the
            // stream up; the rhythm is that of the cycles after it.
            for (size_t i = 2; i < starts.size(); ++i)
                periods.push_back(
                    std::chrono::duration<double, std::milli>(starts[i] - starts[i - 1]).count());
            std::sort(periods.begin(), periods.end());
            double median = periods[periods.size() / 2];
            std::printf("cycles: %d\n", cycles);
            std::printf("cycle period median: %.2f ms (min %.2f, max %.2f)\n", median,
                        periods.front(), periods.back());
            const double mean =
                std::chrono::duration<double, std::milli>(starts.back() - starts[1]).count() /
                (starts.size() - 2);
            std::printf("cycle period mean: %.2f ms\n", mean);
            std::printf("period / block duration (%.2f ms): mean %.4f, median %.4f\n", BlockMs,
                        mean / BlockMs, median / BlockMs);
            std::printf("processor time while measuring: %.1f %% of one core\n", 100 * cpu / wall);
            std::printf("resident memory after 10 cycles: %ld KiB, after %d: %ld KiB\n",
                        residentAt10, cycles, ResidentKiB());
            std::printf("open descriptors after 10 cycles: %d, after %d: %d\n", descriptorsAt10,
                        cycles, OpenDescriptors());
            std::fflush(stdout);
            Form1->Close();
            return;
        }
        cycle(Sender, Done);
    };
    Application->Run();
    return 0;
}
