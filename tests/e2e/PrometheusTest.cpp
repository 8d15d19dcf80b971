// A real Prometheus, private to the test, scraping the real program every
// second while it measures a fed signal: what Prometheus stores is what the
// record holds, and a stall shows in the failure counters.
#include "e2e/HeadlessMeter.h"
#include "e2e/RealMeter.h"
#include "support/Spawn.h"

#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <thread>

namespace
{

using namespace std::chrono_literals;

// A port that nothing listens at now.
int FreePort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

class ScrapedMeter : public HeadlessMeter
{
protected:
    void TearDown() override
    {
        Stop(Prometheus);
        HeadlessMeter::TearDown();
    }

    // Starts Prometheus scraping Target every second; false when it does
    // not come up.
    bool StartPrometheus(const std::string& Target)
    {
        const std::string config = Dir + "/prometheus.yml";
        std::ofstream(config) << "global:\n  scrape_interval: 1s\n"
                              << "scrape_configs:\n  - job_name: talvek\n"
                              << "    static_configs:\n      - targets: [\"" << Target << "\"]\n";
        Api = "http://127.0.0.1:" + std::to_string(FreePort()) + "/";
        Prometheus = SpawnLogged({"prometheus", "--config.file=" + config,
                                  "--storage.tsdb.path=" + Dir + "/data",
                                  "--web.listen-address=" + Api.substr(7, Api.size() - 8)},
                                 Dir + "/prometheus.log");
        for (int i = 0; i < 100; ++i) {
            if (OutputOf({"curl", "-s", "--max-time", "1", Api + "-/ready"}).find("Ready") !=
                std::string::npos)
                return true;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }

    // The raw samples Prometheus holds of a series over the last minutes:
    // scrape time in milliseconds to value.
    std::map<long long, double> Samples(const std::string& Series)
    {
        const std::string answer =
            OutputOf({"curl", "-sS", "--max-time", "5", "--get", "--data-urlencode",
                      "query=" + Series + "[10m]", Api + "api/v1/query"});
        std::map<long long, double> samples;
        const nlohmann::json result = nlohmann::json::parse(answer)["data"]["result"];
        if (result.empty())
            return samples;
        for (const nlohmann::json& pair : result[0]["values"])
            samples[std::llround(pair[0].get<double>() * 1000)] =
                std::stod(pair[1].get<std::string>());
        return samples;
    }

    pid_t Prometheus = -1;
    std::string Api;
};

TEST_F(ScrapedMeter, PrometheusStoresTheRecordedReadingsAndTheStalls)
{
    const std::string target = StartServing(581);
    ASSERT_FALSE(target.empty()) << Contents(ErrorFile);
    ASSERT_TRUE(StartPrometheus(target)) << Contents(Dir + "/prometheus.log");
    // Its first scrape may come some seconds after it is ready.
    for (int i = 0; i < 40 && Samples("talvek_reading").size() < 3; ++i)
        std::this_thread::sleep_for(500ms);
    Feed(900);
    std::this_thread::sleep_for(4s);
    // A source that delivers nothing (on PipeWire a hung server, see the
    // headless tests) for 3 s.
    const bool pipeWire = TestedServer() == SoundServer::PipeWire;
    if (pipeWire)
        Audio.Hang();
    else
        Audio.StallSource();
    std::this_thread::sleep_for(3s);
    if (pipeWire) {
        Audio.Resume();
    } else {
        Feed(581);
        Audio.ResumeSource();
    }
    std::this_thread::sleep_for(4s);

    const std::map<long long, double> readings = Samples("talvek_reading");
    const std::map<long long, double> stamps = Samples("talvek_last_cycle_timestamp_seconds");
    const std::vector<RecordRow> rows = RowsSoFar();
    ASSERT_GE(readings.size(), 10u) << Contents(Dir + "/prometheus.log");
    // Each scrape's reading is the record's for the cycle it names, where
    // that cycle had a block.
    int compared = 0;
    for (const auto& [scraped, stamp] : stamps) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const RecordRow& Row) {
            return Milliseconds(Row[Time]) == std::llround(stamp * 1000);
        });
        ASSERT_NE(row, rows.end()) << "no row at " << stamp;
        if (!IsOk(*row) || readings.count(scraped) == 0)
            continue;
        EXPECT_EQ(readings.at(scraped), std::stod((*row)[ReadingColumn])) << (*row)[Time];
        ++compared;
    }
    EXPECT_GE(compared, 10);
    // Both levels were scraped (under load a block may read a little less
    // than the computed value, see ExpectSquareRow).
    int low = 0, high = 0;
    for (const auto& [scraped, value] : readings) {
        low += std::lround(value) == std::lround(SquareReading(581));
        high += std::lround(value) == std::lround(SquareReading(900));
    }
    EXPECT_GE(low, 3);
    EXPECT_GE(high, 2);
    // The stall's cycles are counted: the failure counters start at 0 and
    // rise.
    double failedFirst = 0, failedLast = 0;
    for (const char* status : {"no-data", "device-error"}) {
        const std::map<long long, double> failed =
            Samples(std::string("talvek_cycles_total{status=\"") + status + "\"}");
        ASSERT_FALSE(failed.empty()) << status;
        failedFirst += failed.begin()->second;
        failedLast += failed.rbegin()->second;
    }
    EXPECT_EQ(failedFirst, 0);
    EXPECT_GE(failedLast, 2);
    EXPECT_EQ(EndBy(SIGTERM), 0);
}

} // namespace
