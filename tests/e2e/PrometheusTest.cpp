// A real Prometheus, private to the test, scraping the real program every
// second while it measures a fed signal: what Prometheus stores is what the
// record holds, and a stall shows in the failure counters.
#include "e2e/HeadlessMeter.h"
#include "e2e/RealMeter.h"
#include "support/PrivatePrometheus.h"

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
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

    std::unique_ptr<PrivatePrometheus> Prometheus;
};

TEST_F(ScrapedMeter, PrometheusStoresTheRecordedReadingsAndTheStalls)
{
    const std::string target = StartServing(581);
    ASSERT_FALSE(target.empty()) << Contents(ErrorFile);
    Prometheus = std::make_unique<PrivatePrometheus>(Dir);
    ASSERT_TRUE(Prometheus->Start(target)) << Contents(Prometheus->Log());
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
    ASSERT_GE(readings.size(), 10u) << Contents(Prometheus->Log());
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
