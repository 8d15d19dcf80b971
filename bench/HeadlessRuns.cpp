// The real program measuring through a private sound server, fed with a
// square wave, and its cost and record as a process outside this one.
//
//   bench_headless compare SECONDS [pulseaudio|pipewire]
// runs it headless, then windowed on a private Xvfb display, SECONDS each
// with a record, and prints for each: processor time as a share of one
// core (the program's, and the display server's that draws its window) and
// resident memory, both over the run after its first 5 s, and the mean row
// period as a ratio to the block. The level changes every second.
// TALVEK_PROGRAM_UNDER_TEST names another build of the program to run, to
// compare with.
//
//   bench_headless soak SECONDS [pulseaudio|pipewire] [EVERY]
// runs it headless for SECONDS (an hour: 3600) while every EVERY seconds
// (300) the server is in turn killed and started again 2 s later, hung for
// 5 s, and its source stalled for 5 s; then prints the rows written against
// the cycles the time allows, the good rows against those that read the
// computed value, and resident memory and descriptors after 10 s and at
// the end.
//
//   bench_headless watched SECONDS [pulseaudio|pipewire]
// runs it headless with a record and serving at a free port, SECONDS alone,
// then SECONDS with its page open in headless Chromium and a Prometheus
// scraping it every second, and prints for each its processor time and the
// mean row period as compare does; then the page's delays from a block's
// end to its next frame (page_delay.py). The level changes every second.
#include "bench/Resources.h"
#include "e2e/RecordRows.h"
#include "support/PrivatePrometheus.h"
#include "support/PulseServer.h"
#include "support/Spawn.h"
#include "support/XServer.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr double BlockMs = 40002.0 / 176400.0 * 1000.0; // 226.77 ms
constexpr int Amplitude = 581;

// What /proc tells of another process.
struct ProcessState {
    double CpuSeconds = 0;
    long ResidentKiB = 0;
    int Descriptors = 0;
};

ProcessState StateOf(pid_t Pid)
{
    ProcessState state;
    const std::string proc = "/proc/" + std::to_string(Pid);
    state.CpuSeconds = CpuSecondsOf(proc);
    std::ifstream status(proc + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            state.ResidentKiB = std::stol(line.substr(6));
    std::error_code error;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(proc + "/fd", error))
        ++state.Descriptors;
    return state;
}

// The program built here, or the one TALVEK_PROGRAM_UNDER_TEST names (an
// earlier build, to compare with).
std::string Program()
{
    const char* named = std::getenv("TALVEK_PROGRAM_UNDER_TEST");
    return named != nullptr ? named : TALVEK_PROGRAM;
}

std::vector<RecordRow> RowsIn(const std::string& Path)
{
    const std::string text = Contents(Path);
    const std::size_t end = text.rfind("\r\n");
    return end == std::string::npos ? std::vector<RecordRow>{} : RowsOf(text.substr(0, end + 2));
}

double MeanPeriodRatio(const std::vector<RecordRow>& Rows)
{
    if (Rows.size() < 3)
        return 0;
    // The first row comes after the start's own work.
    const long long span = Milliseconds(Rows.back()[Time]) - Milliseconds(Rows[1][Time]);
    return double(span) / double(Rows.size() - 2) / BlockMs;
}

long long LongestGap(const std::vector<RecordRow>& Rows)
{
    long long longest = 0;
    for (std::size_t i = 1; i < Rows.size(); ++i)
        longest = std::max(longest, Milliseconds(Rows[i][Time]) - Milliseconds(Rows[i - 1][Time]));
    return longest;
}

// One run of the program for Seconds; its state after 5 s and at the end,
// and the processor time that the display server Display (where there is
// one) spent meanwhile. Started, given the file of the program's standard
// error, comes first; the 5 s count from its end.
void Measure(PulseServer& Server, const char* How, const std::vector<std::string>& Command,
             const std::string& Log, int Seconds, pid_t Display = -1,
             const std::function<void(const std::string&)>& Started = {})
{
    const std::string errors = Log + ".err";
    pid_t meter = SpawnLogged(Command, errors);
    if (Started)
        Started(errors);
    std::this_thread::sleep_for(5s);
    const ProcessState first = StateOf(meter);
    const double displayFirst = Display > 0 ? StateOf(Display).CpuSeconds : 0;
    // The level changes every second, so that the window has a needle and
    // digits to draw anew.
    for (int second = 5; second < Seconds; ++second) {
        Server.Feed({"square", "50", std::to_string(second % 2 == 0 ? Amplitude : 2 * Amplitude)});
        std::this_thread::sleep_for(1s);
    }
    const ProcessState last = StateOf(meter);
    const double displayLast = Display > 0 ? StateOf(Display).CpuSeconds : 0;
    Stop(meter);
    const std::vector<RecordRow> rows = RowsIn(Log);
    const auto failed = std::count_if(rows.begin(), rows.end(),
                                      [](const RecordRow& Row) { return Row[Status] != "ok"; });
    std::printf("%-9s processor %.2f %% of a core (the display server %.2f %%), resident %ld KiB "
                "(after 5 s: %ld KiB), %zu rows (%td failed), mean period %.4f of the block, "
                "longest %lld ms\n",
                How, 100.0 * (last.CpuSeconds - first.CpuSeconds) / (Seconds - 5),
                100.0 * (displayLast - displayFirst) / (Seconds - 5), last.ResidentKiB,
                first.ResidentKiB, rows.size(), failed, MeanPeriodRatio(rows), LongestGap(rows));
}

int Compare(PulseServer& Server, int Seconds, const std::string& Dir)
{
    const std::string headless = Dir + "/headless.csv", windowed = Dir + "/windowed.csv";
    Measure(Server, "headless",
            {"env", "-u", "DISPLAY", "-u", "QT_QPA_PLATFORM", Program(), "--headless", "--log",
             headless},
            headless, Seconds);
    XServer display;
    if (!display.Running()) {
        std::fprintf(stderr, "no virtual display\n");
        return 1;
    }
    Measure(Server, "windowed", {"env", "-u", "QT_QPA_PLATFORM", Program(), "--log", windowed},
            windowed, Seconds, display.ProcessId());
    return 0;
}

// The address the program says it serves at, once it has said it.
std::string ServedAt(const std::string& Errors)
{
    static const std::regex serving(R"(talvek: serving (http://\S+/))");
    for (int i = 0; i < 100; ++i) {
        std::smatch m;
        const std::string lines = Contents(Errors);
        if (std::regex_search(lines, m, serving))
            return m.str(1);
        std::this_thread::sleep_for(100ms);
    }
    return "";
}

int Watched(PulseServer& Server, int Seconds, const std::string& Dir)
{
    const std::string alone = Dir + "/alone.csv", watched = Dir + "/watched.csv";
    auto command = [](const std::string& Log) {
        return std::vector<std::string>{"env",     "-u",         "DISPLAY", "-u", "QT_QPA_PLATFORM",
                                        Program(), "--headless", "--serve", "0",  "--log",
                                        Log};
    };
    Measure(Server, "alone", command(alone), alone, Seconds);
    PrivatePrometheus prometheus(Dir);
    pid_t page = -1;
    const std::string delays = Dir + "/delays.txt";
    bool watching = false;
    Measure(Server, "watched", command(watched), watched, Seconds, -1,
            [&](const std::string& Errors) {
                const std::string url = ServedAt(Errors);
                if (url.empty() || !prometheus.Start(url.substr(7, url.size() - 8)))
                    return;
                page = SpawnLogged({"/usr/bin/python3", "-B", TALVEK_PAGE_DELAY, url,
                                    std::to_string(Seconds - 10)},
                                   delays);
                watching = page > 0;
            });
    if (!watching) {
        std::fprintf(stderr, "the meter was not watched: %s\n", Contents(prometheus.Log()).c_str());
        return 1;
    }
    AwaitExit(page, 60s);
    Stop(page);
    std::printf("%s", Contents(delays).c_str());
    return 0;
}

int Soak(PulseServer& Server, int Seconds, int Every, const std::string& Dir)
{
    const std::string log = Dir + "/soak.csv";
    pid_t meter = Spawn(
        {"env", "-u", "DISPLAY", "-u", "QT_QPA_PLATFORM", Program(), "--headless", "--log", log});
    const auto started = Clock::now();
    std::this_thread::sleep_for(10s);
    const ProcessState first = StateOf(meter);
    int faults = 0;
    for (auto next = started + std::chrono::seconds(Every);
         next < started + std::chrono::seconds(Seconds); next += std::chrono::seconds(Every)) {
        std::this_thread::sleep_until(next);
        switch (faults++ % 3) {
        case 0:
            std::printf("%4.0f s: server killed, started again 2 s later\n",
                        std::chrono::duration<double>(Clock::now() - started).count());
            Server.Kill();
            std::this_thread::sleep_for(2s);
            if (!Server.Start())
                return 1;
            break;
        case 1:
            std::printf("%4.0f s: server hung for 5 s\n",
                        std::chrono::duration<double>(Clock::now() - started).count());
            Server.Hang();
            std::this_thread::sleep_for(5s);
            Server.Resume();
            break;
        case 2:
            std::printf("%4.0f s: source stalled for 5 s\n",
                        std::chrono::duration<double>(Clock::now() - started).count());
            Server.StallSource();
            std::this_thread::sleep_for(5s);
            Server.ResumeSource();
            break;
        }
        Server.Feed({"square", "50", std::to_string(Amplitude)});
        const ProcessState now = StateOf(meter);
        std::printf("        resident %ld KiB, %d descriptors\n", now.ResidentKiB, now.Descriptors);
        std::fflush(stdout);
    }
    std::this_thread::sleep_until(started + std::chrono::seconds(Seconds));
    const ProcessState last = StateOf(meter);
    Stop(meter);

    const std::vector<RecordRow> rows = RowsIn(log);
    const double computed = SquareReading(Amplitude);
    std::size_t good = 0, exact = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i][Status] == "ok") {
            ++good;
            exact += std::stod(rows[i][ReadingColumn]) == computed;
        }
    }
    std::printf("%zu rows against %.0f cycles the time allows; %zu good rows, %zu of them the "
                "computed value %.15g\n",
                rows.size(), Seconds * 1000.0 / BlockMs, good, exact, computed);
    std::printf("%zu failure rows; the longest time between two rows %lld ms\n", rows.size() - good,
                LongestGap(rows));
    std::printf("resident %ld KiB and %d descriptors after 10 s, %ld KiB and %d at the end\n",
                first.ResidentKiB, first.Descriptors, last.ResidentKiB, last.Descriptors);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 0;
    if ((mode != "compare" && mode != "soak" && mode != "watched") || seconds < 10) {
        std::fprintf(stderr, "usage: bench_headless compare|soak|watched SECONDS "
                             "[pulseaudio|pipewire] [EVERY]\n");
        return 2;
    }
    if (argc > 3)
        setenv("TALVEK_TEST_SERVER", argv[3], 1);
    PulseServer server;
    std::printf("server: %s\n", NameOf(server.Kind));
    if (!server.Start()) {
        std::fprintf(stderr, "the private audio server did not start\n");
        return 1;
    }
    server.Feed({"square", "50", std::to_string(Amplitude)});
    std::this_thread::sleep_for(300ms);
    char dir[] = "/tmp/talvek-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return 1;
    const int result = mode == "compare" ? Compare(server, seconds, dir)
                       : mode == "watched"
                           ? Watched(server, seconds, dir)
                           : Soak(server, seconds, argc > 4 ? std::atoi(argv[4]) : 300, dir);
    fs::remove_all(dir);
    return result;
}
