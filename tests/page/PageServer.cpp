// The server library on its own, for the page's browser test: it listens
// on the loopback at a free port, writes its address as the first line of
// its output and publishes a cycle every 227 ms or so until its input ends.
//
// Each input line sets the cycles that follow:
//   ok READING SHOWN UNIT RANGE [FREQUENCY] [field=UT [fundamental=HZ]
//      [thd=RATIO] [public=RATIO] [occupational=RATIO]]
//                    (without field= the cycle has no field figures;
//                     without fundamental= and thd= the block has no tone)
//   no-data
//   device-error
//   restart          (the server stops for a second and starts again at
//                     the same port, as a meter started anew would)
// Started with --backfill MINUTES, it first publishes a cycle every 5 s
// of the minutes before it started, so that the history has minutes.
#include "serve/HttpServer.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;

constexpr auto CycleTime = 227ms;

// The field figures of an "ok" line's KEY=VALUE words; none without
// field=, and false for a word that is not one of them.
bool ReadFigures(const std::vector<std::string>& Words, std::optional<TFieldFigures>& Figures)
{
    std::map<std::string, double> values;
    for (const std::string& word : Words) {
        const auto equals = word.find('=');
        if (equals == std::string::npos)
            return false;
        std::istringstream value(word.substr(equals + 1));
        double number = 0;
        if (!(value >> number) || !value.eof())
            return false;
        values[word.substr(0, equals)] = number;
    }
    const auto take = [&](const char* Key) -> std::optional<double> {
        const auto found = values.find(Key);
        if (found == values.end())
            return std::nullopt;
        const double value = found->second;
        values.erase(found);
        return value;
    };
    const std::optional<double> field = take("field");
    if (field) {
        Figures = TFieldFigures{};
        Figures->Field = *field;
        Figures->Fundamental = take("fundamental");
        Figures->Thd = take("thd");
        Figures->ExposurePublic = take("public").value_or(0);
        Figures->ExposureOccupational = take("occupational").value_or(0);
    }
    return values.empty();
}

class TScript
{
public:
    TLogRow Next()
    {
        std::lock_guard lock(Mutex);
        TLogRow row = Row;
        row.Time = std::chrono::system_clock::now();
        return row;
    }
    bool Set(const std::string& Line)
    {
        std::istringstream words(Line);
        std::string status;
        words >> status;
        TLogRow row;
        row.Calibration = 1.07;
        if (status == "no-data" || status == "device-error") {
            row.Status = status == "no-data" ? TCycleStatus::NoData : TCycleStatus::DeviceError;
        } else if (status != "ok" ||
                   !(words >> row.Reading >> row.Shown >> row.Unit >> row.Range)) {
            return false;
        } else {
            std::vector<std::string> rest{std::istream_iterator<std::string>(words), {}};
            // The frequency is a word before the figures, without an "=".
            if (!rest.empty() && rest.front().find('=') == std::string::npos) {
                row.Frequency = rest.front();
                rest.erase(rest.begin());
            }
            if (!ReadFigures(rest, row.Field))
                return false;
        }
        std::lock_guard lock(Mutex);
        Row = row;
        return true;
    }
    bool Ended() const { return InputEnded; }
    bool TakeRestart() { return RestartDue.exchange(false); }
    void ReadInput()
    {
        for (std::string line; std::getline(std::cin, line);) {
            if (line == "restart")
                RestartDue = true;
            else if (!line.empty() && !Set(line))
                std::cerr << "not a cycle: " << line << "\n";
        }
        InputEnded = true;
    }

private:
    std::mutex Mutex;
    TLogRow Row{{}, TCycleStatus::Ok, 50.0, "50", "mT", 100, "", 1.07};
    std::atomic<bool> InputEnded{false};
    std::atomic<bool> RestartDue{false};
};

// A slow swing of the level, so that the minutes differ from each other.
void Backfill(TServeServer& Server, int Minutes)
{
    const auto now = std::chrono::system_clock::now();
    for (auto time = now - std::chrono::minutes{Minutes}; time < now - 1s; time += 5s) {
        TLogRow row{time, TCycleStatus::Ok, 0, "", "mT", 100, "", 1.07};
        const double minutes = std::chrono::duration<double>(now - time).count() / 60;
        row.Reading = 50 + 10 * std::sin(minutes / 10);
        row.Shown = std::to_string(static_cast<int>(std::lround(row.Reading)));
        while (!Server.Publish(row))
            std::this_thread::sleep_for(10ms);
    }
}

} // namespace

int main(int argc, char** argv)
{
    int backfill = 0;
    if (argc == 3 && std::string(argv[1]) == "--backfill")
        backfill = std::atoi(argv[2]);
    else if (argc != 1) {
        std::cerr << "usage: page_server [--backfill MINUTES]\n";
        return 2;
    }
    TServeServer server("page");
    std::string error;
    TServeAddress address; // 127.0.0.1, a free port
    if (!server.Start(address, error)) {
        std::cerr << error << "\n";
        return 1;
    }
    address.Port = server.Port();
    Backfill(server, backfill);
    std::cout << "http://127.0.0.1:" << server.Port() << "/" << std::endl;

    TScript script;
    std::thread input(&TScript::ReadInput, &script);
    // A cycle's block takes its time whatever comes before it: a late
    // cycle is not made up for by others at once, which would end in the
    // same millisecond as no meter's cycles do.
    while (!script.Ended()) {
        std::this_thread::sleep_for(CycleTime);
        if (script.TakeRestart()) {
            server.Stop();
            std::this_thread::sleep_for(1s);
            if (!server.Start(address, error)) {
                std::cerr << error << "\n";
                input.detach();
                return 1;
            }
        }
        server.Publish(script.Next());
    }
    input.join();
}
