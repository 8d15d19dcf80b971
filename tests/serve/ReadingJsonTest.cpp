#include "serve/ReadingJson.h"

#include "Rows.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace
{

using namespace std::chrono;
using namespace serve_test;
using nlohmann::json;

// The record's CSV fields of a row, for comparison with its JSON object.
std::vector<std::string> CsvFields(const TLogRow& Row)
{
    std::string line = FormatLogRow(Row);
    line.erase(line.size() - 2); // CRLF
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (;;) {
        const auto comma = line.find(',', at);
        fields.push_back(line.substr(at, comma - at));
        if (comma == std::string::npos)
            return fields;
        at = comma + 1;
    }
}

TEST(CycleJson, TheRecordsColumnsWithTheRecordsValues)
{
    TLogRow measured = Good(Utc(2026, 12, 16, 9, 15, 2, 347), 50.012345678901234);
    measured.Frequency = "50Hz";
    measured.Calibration = 1.0749999999; // the record writes 1.07
    TLogRow noFrequency = Good(Utc(2026, 12, 16, 9, 15, 3), 4230.8099999999995);
    noFrequency.Unit = "~V";
    noFrequency.Range = 5000;
    TLogRow noData = Failed(Utc(2026, 12, 16, 9, 15, 4), TCycleStatus::NoData);
    noData.Reading = 12; // left over, never shown for a failed cycle
    noData.Shown = "12";
    const TLogRow deviceError = Failed(Utc(2026, 12, 16, 9, 15, 5), TCycleStatus::DeviceError);

    for (const TLogRow& row : {measured, noFrequency, noData, deviceError}) {
        const json cycle = json::parse(CycleJson(row));
        const std::vector<std::string> csv = CsvFields(row);
        ASSERT_EQ(csv.size(), 8u);
        const char* keys[] = {"time",  "reading",   "shown",       "unit",
                              "range", "frequency", "calibration", "status"};
        ASSERT_EQ(cycle.size(), 8u) << cycle;
        for (int k = 0; k < 8; ++k) {
            const json& value = cycle.at(keys[k]);
            SCOPED_TRACE(std::string(keys[k]) + " of " + cycle.dump());
            if (value.is_null())
                EXPECT_EQ(csv[k], "");
            else if (value.is_string())
                EXPECT_EQ(value.get<std::string>(), csv[k]);
            else
                EXPECT_EQ(value.get<double>(), std::stod(csv[k]));
        }
    }
    const json first = json::parse(CycleJson(measured));
    EXPECT_EQ(first["time"], FormatLogTime(measured.Time));
    EXPECT_EQ(first["reading"], 50.012345678901234);
    EXPECT_EQ(first["range"], 100);
    EXPECT_EQ(first["calibration"], 1.07);
    EXPECT_EQ(first["frequency"], "50Hz");
    EXPECT_EQ(first["status"], "ok");
    // The types that a reader relies on, null where a value is missing.
    const json missing = json::parse(CycleJson(noData));
    EXPECT_TRUE(missing["reading"].is_null());
    EXPECT_TRUE(missing["range"].is_null());
    EXPECT_TRUE(missing["frequency"].is_null());
    EXPECT_EQ(missing["shown"], "");
    EXPECT_EQ(missing["unit"], "");
    EXPECT_EQ(missing["status"], "no-data");
    EXPECT_TRUE(json::parse(CycleJson(noFrequency))["frequency"].is_null());
    EXPECT_EQ(json::parse(CycleJson(deviceError))["status"], "device-error");
}

TEST(CycleJson, TextThatIsNotUtf8IsReplacedNotRefused)
{
    TLogRow row = Good(Utc(2026, 12, 16, 9, 15, 2), 1);
    row.Shown = "5\xff";
    const json cycle = json::parse(CycleJson(row));
    EXPECT_EQ(cycle["shown"], "5\xEF\xBF\xBD");
}

TEST(HistoryJson, CyclesThenMinutes)
{
    TMinuteAggregate full{Utc(2026, 12, 16, 9, 0, 0), 60, 59, 1.5, 3.0, 2.25};
    TMinuteAggregate failed{Utc(2026, 12, 16, 9, 1, 0), 30, 0, {}, {}, {}};
    const json history =
        json::parse(HistoryJson({Good(Utc(2026, 12, 16, 10, 0, 0), 7)}, {full, failed}));
    ASSERT_EQ(history["cycles"].size(), 1u);
    EXPECT_EQ(history["cycles"][0]["reading"], 7);
    ASSERT_EQ(history["minutes"].size(), 2u);
    json expected = json::parse(R"({"min": 1.5, "mean": 2.25, "max": 3.0, "cycles": 60,
                                    "good": 59})");
    expected["time"] = FormatLogTime(full.Start);
    EXPECT_EQ(history["minutes"][0], expected);
    expected = json::parse(R"({"min": null, "mean": null, "max": null, "cycles": 30,
                               "good": 0})");
    expected["time"] = FormatLogTime(failed.Start);
    EXPECT_EQ(history["minutes"][1], expected);
    EXPECT_EQ(json::parse(HistoryJson({}, {})), json::parse(R"({"cycles": [], "minutes": []})"));
}

TEST(StatisticsJson, SummariesAndCounts)
{
    TReadingHistory history;
    EXPECT_EQ(json::parse(StatisticsJson(history))["since_start"],
              json::parse(R"({"min": null, "mean": null, "max": null, "good_share": null,
                              "cycles": 0, "good": 0})"));
    const auto t0 = Utc(2026, 12, 16, 10, 0, 0);
    history.Add(Good(t0, 2));
    history.Add(Good(t0 + 1s, 4));
    history.Add(Failed(t0 + 70s, TCycleStatus::DeviceError));
    const json statistics = json::parse(StatisticsJson(history));
    EXPECT_EQ(statistics["since_start"],
              json::parse(R"({"min": 2, "mean": 3, "max": 4, "good_share": 0.6666666666666666,
                              "cycles": 3, "good": 2})"));
    EXPECT_TRUE(statistics["last_minute"]["mean"].is_null());
    EXPECT_EQ(statistics["last_minute"]["good_share"], 0);
    EXPECT_EQ(statistics["last_hour"]["cycles"], 3);
    EXPECT_EQ(statistics["counts"], json::parse(R"({"ok": 2, "no-data": 0, "device-error": 1})"));
}

} // namespace
