// A real Prometheus, private to the test, scraping the real program every
// second while it measures a fed signal: what Prometheus stores is what the
// record holds (the reading, and the field in tesla), and a stall shows in
// the failure counters, in the reading's and the field's absence and in the
// alert on the last good cycle's time.
#include "e2e/HeadlessMeter.h"
#include "e2e/RealMeter.h"
#include "support/PrivatePrometheus.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace
{

using namespace std::chrono_literals;

class ScrapedMeter : public HeadlessMeter
{
protected:
    void TearDown() override
    {
        Prometheus.reset();
        HeadlessMeter::TearDown();
    }

    std::map<long long, double> Samples(const std::string& Series) const
    {
        return Prometheus->Samples(Series);
    }

    bool Firing(const char* Alert) const
    {
        const std::vector<std::string> firing = Prometheus->FiringAlerts();
        return std::find(firing.begin(), firing.end(), Alert) != firing.end();
    }

    std::unique_ptr<PrivatePrometheus> Prometheus;
};

// The alert rules of docs/prometheus on the scale of a stall of seconds:
// no good cycle for 3 s, held for 2 s, in place of a minute and a minute.
// Empty where the rule is no longer written as this expects.
std::string RulesInSeconds(const std::string& Dir)
{
    const std::filesystem::path docs =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "docs" /
        "prometheus" / "talvek.rules.yml";
    std::stringstream text;
    text << std::ifstream(docs).rdbuf();
    std::string rules = text.str();
    const std::string since = "talvek_last_good_cycle_timestamp_seconds{job=\"talvek\"} > 60";
    const auto at = rules.find(since);
    if (at == std::string::npos)
        return "";
    rules.replace(at + since.size() - 2, 2, "3");
    for (auto held = rules.find("for: 1m"); held != std::string::npos; held = rules.find("for: 1m"))
        rules.replace(held, 7, "for: 2s");
    const std::string path = Dir + "/talvek.rules.yml";
    std::ofstream(path) << rules;
    return path;
}

// Waits until Holds, for at most Within.
template <class TCondition> bool Within(std::chrono::seconds Bound, TCondition Holds)
{
    const auto until = std::chrono::steady_clock::now() + Bound;
    while (!Holds()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(250ms);
    }
    return true;
}

TEST_F(ScrapedMeter, PrometheusStoresTheRecordedReadingsAndTheStalls)
{
    const std::string target = StartServing(581);
    ASSERT_FALSE(target.empty()) << Contents(ErrorFile);
    const std::string rules = RulesInSeconds(Dir);
    ASSERT_FALSE(rules.empty()) << "the rule on the last good cycle's time";
    Prometheus = std::make_unique<PrivatePrometheus>(Dir);
    ASSERT_TRUE(Prometheus->Start(target, rules)) << Contents(Prometheus->Log());
    // Its first scrape may come some seconds after it is ready.
    for (int i = 0; i < 40 && Samples("talvek_reading").size() < 3; ++i)
        std::this_thread::sleep_for(500ms);
    Feed(900);
    std::this_thread::sleep_for(4s);
    EXPECT_FALSE(Firing("TalvekNoGoodCycle")) << "while the cycles are good";
    // A source that delivers nothing (on PipeWire a hung server, see the
    // headless tests) until the alert on the last good cycle's time fires
    // (3 s and 2 s held, a scrape and an evaluation late: some 7 s).
    const bool pipeWire = TestedServer() == SoundServer::PipeWire;
    if (pipeWire)
        Audio.Hang();
    else
        Audio.StallSource();
    EXPECT_TRUE(Within(40s, [&] { return Firing("TalvekNoGoodCycle"); }))
        << Contents(Prometheus->Log());
    if (pipeWire) {
        Audio.Resume();
    } else {
        Feed(581);
        Audio.ResumeSource();
    }
    const long long resumed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
    // The readings come back (some scrapes of them), and the alert ends.
    EXPECT_TRUE(Within(30s, [&] {
        const std::map<long long, double> readings = Samples("talvek_reading");
        return std::distance(readings.upper_bound(resumed), readings.end()) >= 4;
    }));
    EXPECT_TRUE(Within(30s, [&] { return !Firing("TalvekNoGoodCycle"); }));

    const std::map<long long, double> readings = Samples("talvek_reading");
    const std::map<long long, double> fields = Samples("talvek_field_tesla");
    const std::map<long long, double> stamps = Samples("talvek_last_cycle_timestamp_seconds");
    const std::vector<RecordRow> rows = RowsSoFar();
    ASSERT_GE(readings.size(), 10u) << Contents(Prometheus->Log());
    // Each scrape's reading is the record's for the cycle it names where
    // that cycle had a block, and there is none where it failed.
    int compared = 0, failed = 0;
    for (const auto& [scraped, stamp] : stamps) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const RecordRow& Row) {
            return Milliseconds(Row[Time]) == std::llround(stamp * 1000);
        });
        ASSERT_NE(row, rows.end()) << "no row at " << stamp;
        if (!IsOk(*row)) {
            EXPECT_EQ(readings.count(scraped), 0u) << "a reading of the failed " << (*row)[Time];
            EXPECT_EQ(fields.count(scraped), 0u) << "a field of the failed " << (*row)[Time];
            ++failed;
            continue;
        }
        ASSERT_EQ(readings.count(scraped), 1u) << "no reading of " << (*row)[Time];
        EXPECT_EQ(readings.at(scraped), std::stod((*row)[ReadingColumn])) << (*row)[Time];
        // The field in tesla, the record's in uT.
        ASSERT_EQ(fields.count(scraped), 1u) << "no field of " << (*row)[Time];
        EXPECT_DOUBLE_EQ(fields.at(scraped), std::stod((*row)[FieldColumn]) * 1e-6) << (*row)[Time];
        ++compared;
    }
    EXPECT_GE(compared, 10);
    EXPECT_GE(failed, 3) << "scrapes during the stall";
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
