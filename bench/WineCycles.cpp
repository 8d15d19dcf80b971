// Runs the Windows build of bench_real_cycles (or, with "apis", of
// bench_capture_apis) under Wine on a private X display, recording through
// a private PulseAudio server fed with a 50 Hz sine, and passes on what it
// prints; or, with "headless", runs the Windows program itself headless
// there and prints its processor time, and Wine's server's, over SECONDS
// after its first 5 s.
//   bench_wine_cycles [CYCLES]           (50 by default)
//   bench_wine_cycles apis [SECONDS]     (10 by default)
//   bench_wine_cycles headless [SECONDS] (60 by default)
// after scripts/build-windows.sh, with the settings of scripts/wine-env.sh.
#include "bench/Resources.h"
#include "support/PulseServer.h"
#include "support/Spawn.h"
#include "support/XServer.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace
{

// The first process whose name is Name, or 0.
pid_t ProcessNamed(const std::string& Name)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == Name)
            return static_cast<pid_t>(std::stol(pid));
    }
    return 0;
}

int Headless(int Seconds)
{
    // Wine's run is bounded; this one by the time asked and some.
    setenv("TALVEK_WINE_TIMEOUT", std::to_string(Seconds + 60).c_str(), 1);
    // A headless meter shows its readings in a record.
    char dir[] = "/tmp/talvek-wine-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return 1;
    const std::string folder = dir;
    pid_t meter =
        SpawnLogged({TALVEK_WINE_RUN, std::string(TALVEK_WINDOWS_BUILD) + "/app/talvek.exe",
                     "--headless", "--log", "Z:" + folder + "/readings.csv"},
                    folder + "/errors.txt");
    // Wine starts it within some seconds; its own start-up goes first.
    pid_t program = 0;
    for (int i = 0; i < 300 && program == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        program = ProcessNamed("talvek.exe");
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const pid_t server = ProcessNamed("wineserver64");
    if (program == 0 || server == 0) {
        Stop(meter);
        std::ifstream errors(folder + "/errors.txt");
        std::fprintf(stderr, "the program or Wine's server is not running: %s\n",
                     std::string(std::istreambuf_iterator<char>(errors), {}).c_str());
        std::filesystem::remove_all(folder);
        return 1;
    }
    const auto proc = [](pid_t Pid) { return "/proc/" + std::to_string(Pid); };
    const double programFirst = CpuSecondsOf(proc(program)),
                 serverFirst = CpuSecondsOf(proc(server));
    std::this_thread::sleep_for(std::chrono::seconds(Seconds));
    const double programShare = (CpuSecondsOf(proc(program)) - programFirst) / Seconds * 100;
    const double serverShare = (CpuSecondsOf(proc(server)) - serverFirst) / Seconds * 100;
    Stop(meter);
    std::ifstream record(folder + "/readings.csv");
    const std::string rows((std::istreambuf_iterator<char>(record)), {});
    std::filesystem::remove_all(folder);
    std::printf("headless under Wine, %td lines recorded: the program %.2f %% of a core, Wine's "
                "server %.2f %%\n",
                std::count(rows.begin(), rows.end(), '\n'), programShare, serverShare);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool apis = mode == "apis", headless = mode == "headless";
    const std::string program = apis ? "bench_capture_apis.exe" : "bench_real_cycles.exe";
    const bool named = apis || headless;
    const std::string count = argc > 1 + named ? argv[1 + named]
                              : apis           ? "10"
                              : headless       ? "60"
                                               : "50";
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
    int status = 0;
    if (headless)
        status = Headless(std::stoi(count));
    else {
        const std::string command = std::string("'") + TALVEK_WINE_RUN + "' '" +
                                    TALVEK_WINDOWS_BUILD + "/bench/" + program + "' " + count +
                                    " 2>/dev/null";
        status = std::system(command.c_str()) == 0 ? 0 : 1;
    }
    RunToEnd({"timeout", "30", "wineserver", "-k"});
    return status;
}
