// 10,000 measuring cycles through the scripted wave-input driver, with a
// signal that wanders through every range, a calibration that moves and
// the display modes in turn; prints resident memory, open descriptors and
// held memory blocks after a quarter of the cycles, once every mode, range and
// frequency has been through its first use, and at the end. With LOG every
// cycle also appends its row to that record, as --log LOG does.
//   bench_scripted_soak [CYCLES [LOG]]
#include "app/StartOptions.h"
#include "app/TALVEK1p.h"
#include "bench/Resources.h"
#include "platform/GlobalMemorySeam.h"
#include "support/ScriptedDriver.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

int main(int argc, char** argv)
{
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 10000;
    TStartOptions options;
    if (argc > 2 &&
        ReadCommandLine({"talvek", "--log", argv[2]}, options, std::cout, std::cerr) >= 0)
        return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    StartPlatform(argc, argv);
    Application->CreateForm(Form1);
    ScriptedDriver driver;
    void (TForm1::*modes[])(TObject*) = {&TForm1::rukovidigitlnvoltmmetrV11Click,
                                         &TForm1::rukovvoltmetrsnulouvlevoadigitlnmifrekvence1Click,
                                         &TForm1::digitlnvoltmetrV1adigitlnmifrekvence1Click,
                                         &TForm1::jen1Click};

    long residentAtWarm = 0;
    int descriptorsAtWarm = 0;
    const auto began = std::chrono::steady_clock::now();
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const double amplitude = 100 + 32000 * (0.5 + 0.5 * std::sin(cycle * 0.013));
        const double hertz = 20 + (cycle * 37) % 1500;
        for (int f = 0; f <= 10000; ++f)
            driver.Block[2 * f] = static_cast<std::uint16_t>(static_cast<std::int16_t>(
                std::lround(amplitude * std::sin(2 * M_PI * hertz * f / 44100))));
        if (cycle % 50 == 0)
            Form1->ScrollBar1->SetPosition(50 + cycle % 101);
        if (cycle % 500 == 0)
            (Form1->*modes[(cycle / 500) % 4])(nullptr);
        bool done = true;
        Form1->MyIdleEvent(Application, done);
        driver.Calls.clear();
        if (cycle == cycles / 4) {
            residentAtWarm = ResidentKiB();
            descriptorsAtWarm = OpenDescriptors();
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("cycles: %d in %.1f s\n", cycles, seconds);
    std::printf("resident memory after %d cycles: %ld KiB, after %d: %ld KiB\n", cycles / 4,
                residentAtWarm, cycles, ResidentKiB());
    std::printf("open descriptors after %d cycles: %d, after %d: %d\n", cycles / 4,
                descriptorsAtWarm, cycles, OpenDescriptors());
    std::printf("memory blocks held: %d, devices open: %d\n", GlobalBlocksHeld(),
                driver.StreamsOpen);
    return 0;
}
