// Runs the Windows build of bench_real_cycles (or, with "apis", of
// bench_capture_apis) under Wine on a private X display, recording through
// a private PulseAudio server fed with a 50 Hz sine, and passes on what it
// prints.
//   bench_wine_cycles [CYCLES]        (50 by default)
//   bench_wine_cycles apis [SECONDS]  (10 by default)
// after scripts/build-windows.sh, with the settings of scripts/wine-env.sh.
#include "support/PulseServer.h"
#include "support/Spawn.h"
#include "support/XServer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    const bool apis = argc > 1 && std::string(argv[1]) == "apis";
    const std::string program = apis ? "bench_capture_apis.exe" : "bench_real_cycles.exe";
    const std::string count = argc > 1 + apis ? argv[1 + apis] : apis ? "10" : "50";
    if (std::getenv("WINEPREFIX") == nullptr) {
        std::fprintf(stderr, "source scripts/wine-env.sh first\n");
        return 1;
    }
    XServer display;
    PulseServer server;
    if (!display.Running() || !server.Start()) {
        std::fprintf(stderr, "the private display or audio server did not start\n");
        return 1;
    }
    server.Feed({"sine", "50", "10000"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Wine takes up the display of its first process.
    RunToEnd({"timeout", "30", "wineserver", "-k"});
    RunToEnd({"timeout", "30", "wineserver", "-w"});
    const std::string command = std::string("'") + TALVEK_WINE_RUN + "' '" + TALVEK_WINDOWS_BUILD +
                                "/bench/" + program + "' " + count + " 2>/dev/null";
    const int status = std::system(command.c_str());
    RunToEnd({"timeout", "30", "wineserver", "-k"});
    return status == 0 ? 0 : 1;
}
