/*
 * Checks the JSON text of cycles, histories and statistics from three sides. Parsed, a cycle must
 * hold the same values as the record's CSV line for the same row. Byte for byte, it must equal the
 * text of a tree of values that the helpers here build with nlohmann's ordered_json. By size, a
 * history must stay within the bound computed for it beforehand. The odd histories and the full
 * one are shared by the comparison of bytes and that of sizes, so a case added there is tested for
 * both.
 */
#include "serve/ReadingJson.h"

#include "Rows.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{

using namespace std::chrono;
using namespace serve_test;
using nlohmann::json;

// The record's CSV fields of a row, for comparison with its JSON object.
std::vector<std::string> CsvFields(const TLogRow& Row)
{
    // Splits at every comma and knows no quoting, so it suits rows whose texts hold neither commas
    // nor quotes. Empty fields between two commas are kept, which keeps a field's index equal to
    // its column's.
    std::string line = FormatLogRow(Row);
    line.erase(line.size() - 2); // CRLF
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (;;) {
        const auto comma = line.find(',', at);
        // At the last field comma is npos, and the huge length this gives is cut by substr to the
        // rest of the line.
        fields.push_back(line.substr(at, comma - at));
        if (comma == std::string::npos)
            return fields;
        at = comma + 1;
    }
}

// Walks five rows column by column: one with everything, one without frequency and figures, two
// failed ones, and one whose figures have no tone. After that come checks on literal values, which
// would catch a mistake that the record and the JSON had in common.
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
    // In the order of the members: field, components, fundamental, distortion, the public and the
    // occupational exposure, the same two by the weighted peak method, and the overrange. Most
    // have more than six significant digits, so that the rounding shows.
    measured.Field = TFieldFigures{50.123456789, {{50.01, 50.1}, {150.02, 5.3}},
                                   50.01,        0.10578,
                                   0.25061728,   0.050123456,
                                   0.21034567,   0.042069134,
                                   true};
    TLogRow noTone = Good(Utc(2026, 12, 16, 9, 15, 6), 0.01);
    noTone.Field = TFieldFigures{0.004, {}, std::nullopt, std::nullopt, 0, 0, 0, 0, false};
    noData.Field = measured.Field; // left over, never shown for a failed cycle

    // The record's columns, and where each is in the object.
    const std::vector<std::vector<const char*>> keys = {
        {"time"},
        {"reading"},
        {"shown"},
        {"unit"},
        {"range"},
        {"frequency"},
        {"calibration"},
        {"status"},
        {"field"},
        {"fundamental"},
        {"thd"},
        {"exposure", "icnirp2010_public"},
        {"exposure", "icnirp2010_occupational"},
        {"overrange"},
        {"exposure", "icnirp2010_public_wpm"},
        {"exposure", "icnirp2010_occupational_wpm"}};
    // The braces copy the rows, so changes made to them after this point would not be seen in the
    // loop.
    for (const TLogRow& row : {measured, noFrequency, noData, deviceError, noTone}) {
        const json cycle = json::parse(CycleJson(row));
        const std::vector<std::string> csv = CsvFields(row);
        // The record has 16 columns but the object 13 members, since the four exposures share one.
        // An ASSERT, because the loop below indexes the fields by the keys.
        ASSERT_EQ(csv.size(), keys.size());
        ASSERT_EQ(cycle.size(), 13u) << cycle;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            json value = cycle.at(keys[k][0]);
            // With no figures the exposure as a whole is null; that null then stands for each of
            // its four columns, which must all be empty in the record.
            if (keys[k].size() > 1 && !value.is_null())
                value = value.at(keys[k][1]);
            SCOPED_TRACE(std::string(keys[k].back()) + " of " + cycle.dump());
            // An empty field in the record is null or an empty string in the JSON, depending on
            // the column; a boolean is 1 or 0. Numbers are compared exactly, so both texts must
            // have enough digits to give the same double.
            if (value.is_null())
                EXPECT_EQ(csv[k], "");
            else if (value.is_string())
                EXPECT_EQ(value.get<std::string>(), csv[k]);
            else if (value.is_boolean())
                EXPECT_EQ(value.get<bool>() ? "1" : "0", csv[k]);
            else
                EXPECT_EQ(value.get<double>(), std::stod(csv[k]));
        }
    }
    // The field's figures to six significant digits.
    const json field = json::parse(CycleJson(measured));
    // Rounded, not cut off: 50.123456789 becomes 50.1235, and the occupational exposure of
    // 0.050123456 becomes 0.0501235.
    EXPECT_EQ(field["field"], 50.1235);
    EXPECT_EQ(field["fundamental"], 50.01);
    EXPECT_EQ(field["thd"], 0.10578);
    EXPECT_EQ(field["exposure"], json::parse(R"({"icnirp2010_public": 0.250617,
                                                 "icnirp2010_occupational": 0.0501235,
                                                 "icnirp2010_public_wpm": 0.210346,
                                                 "icnirp2010_occupational_wpm": 0.0420691})"));
    EXPECT_EQ(field["overrange"], true);
    const json toneless = json::parse(CycleJson(noTone));
    EXPECT_EQ(toneless["field"], 0.004);
    EXPECT_TRUE(toneless["fundamental"].is_null());
    EXPECT_TRUE(toneless["thd"].is_null());
    EXPECT_EQ(toneless["exposure"]["icnirp2010_public"], 0);
    EXPECT_EQ(toneless["overrange"], false);
    // Null for two reasons: the first two cycles failed, one of them with figures left in its row,
    // while the third is good but has no figures.
    for (const TLogRow& row : {noData, deviceError, noFrequency}) {
        const json cycle = json::parse(CycleJson(row));
        for (const char* key : {"field", "fundamental", "thd", "exposure", "overrange"})
            EXPECT_TRUE(cycle[key].is_null()) << key << " of " << cycle;
    }
    const json first = json::parse(CycleJson(measured));
    EXPECT_EQ(first["time"], FormatLogTime(measured.Time));
    // All digits of the reading are kept, unlike the figures' six and the calibration's two
    // decimals.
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
    // The two texts are empty strings for a failed cycle, not null as the reading, the range and
    // the frequency are.
    EXPECT_EQ(missing["shown"], "");
    EXPECT_EQ(missing["unit"], "");
    EXPECT_EQ(missing["status"], "no-data");
    EXPECT_TRUE(json::parse(CycleJson(noFrequency))["frequency"].is_null());
    EXPECT_EQ(json::parse(CycleJson(deviceError))["status"], "device-error");
}

TEST(CycleJson, TextThatIsNotUtf8IsReplacedNotRefused)
{
    TLogRow row = Good(Utc(2026, 12, 16, 9, 15, 2), 1);
    // The byte ff occurs nowhere in UTF-8. It is replaced by U+FFFD, whose three bytes are EF BF
    // BD, and the 5 before it stays.
    row.Shown = "5\xff";
    const json cycle = json::parse(CycleJson(row));
    EXPECT_EQ(cycle["shown"], "5\xEF\xBF\xBD");
}

TEST(HistoryJson, CyclesThenMinutes)
{
    // The aggregate has the maximum before the mean, the JSON the mean before the maximum: here
    // 1.5 is the minimum, 3.0 the maximum and 2.25 the mean.
    TMinuteAggregate full{Utc(2026, 12, 16, 9, 0, 0), 60, 59, 1.5, 3.0, 2.25};
    TMinuteAggregate failed{Utc(2026, 12, 16, 9, 1, 0), 30, 0, {}, {}, {}};
    const json history =
        json::parse(HistoryJson({Good(Utc(2026, 12, 16, 10, 0, 0), 7)}, {full, failed}));
    ASSERT_EQ(history["cycles"].size(), 1u);
    EXPECT_EQ(history["cycles"][0]["reading"], 7);
    ASSERT_EQ(history["minutes"].size(), 2u);
    // Compared as parsed objects, so the order of the members does not count here; the comparison
    // with the tree's text below checks it.
    json expected = json::parse(R"({"min": 1.5, "mean": 2.25, "max": 3.0, "cycles": 60,
                                    "good": 59})");
    expected["time"] = FormatLogTime(full.Start);
    EXPECT_EQ(history["minutes"][0], expected);
    expected = json::parse(R"({"min": null, "mean": null, "max": null, "cycles": 30,
                               "good": 0})");
    expected["time"] = FormatLogTime(failed.Start);
    EXPECT_EQ(history["minutes"][1], expected);
    // With nothing to tell, both members are still there as empty arrays, so a reader can loop
    // over them without a check.
    EXPECT_EQ(json::parse(HistoryJson({}, {})), json::parse(R"({"cycles": [], "minutes": []})"));
}

// The answers as they were written before, through a tree of values: the
// reference for the bytes of those written straight into their text.
using TTree = nlohmann::ordered_json;

TTree OptionalTree(const std::optional<double>& Value)
{
    return Value ? TTree(*Value) : TTree(nullptr);
}

// Members are set in the order they are written in, since ordered_json keeps the order of
// insertion; moving a line here changes the expected bytes. A failed cycle's reading, texts, range
// and figures are dropped even where the row still holds them.
TTree CycleTree(const TLogRow& Row)
{
    const bool measured = Row.Status == TCycleStatus::Ok;
    char text[32];
    // Rounds by writing two decimals and reading them back, so that the tree holds the double
    // nearest to the rounded text: 1.0749999999 is written as 1.07, and the dump gives 1.07.
    const auto end =
        std::to_chars(text, text + sizeof text, Row.Calibration, std::chars_format::fixed, 2).ptr;
    double calibration = Row.Calibration;
    std::from_chars(text, end, calibration);
    TTree cycle;
    cycle["time"] = FormatLogTime(Row.Time);
    cycle["reading"] = measured ? TTree(Row.Reading) : TTree(nullptr);
    cycle["shown"] = measured ? Row.Shown : std::string();
    cycle["unit"] = measured ? Row.Unit : std::string();
    cycle["range"] = measured ? TTree(Row.Range) : TTree(nullptr);
    cycle["frequency"] = measured && !Row.Frequency.empty() ? TTree(Row.Frequency) : TTree(nullptr);
    cycle["calibration"] = calibration;
    cycle["status"] = CycleStatusText(Row.Status);
    // Points into the row, and is null both for a failed cycle and for a good one without figures.
    // What follows needs to test only this pointer.
    const TFieldFigures* field = measured && Row.Field ? &*Row.Field : nullptr;
    const auto figure = [&](std::optional<double> Value) {
        return OptionalTree(field && Value ? std::optional(PrintedFigure(*Value)) : std::nullopt);
    };
    cycle["field"] = figure(field ? std::optional(field->Field) : std::nullopt);
    cycle["fundamental"] = figure(field ? field->Fundamental : std::nullopt);
    cycle["thd"] = figure(field ? field->Thd : std::nullopt);
    // Assigning to a member of "exposure" makes it an object; without figures it is set to null
    // explicitly, as the key must be there all the same.
    if (field) {
        cycle["exposure"]["icnirp2010_public"] = PrintedFigure(field->ExposurePublic);
        cycle["exposure"]["icnirp2010_occupational"] = PrintedFigure(field->ExposureOccupational);
        cycle["exposure"]["icnirp2010_public_wpm"] = PrintedFigure(field->ExposurePublicWpm);
        cycle["exposure"]["icnirp2010_occupational_wpm"] =
            PrintedFigure(field->ExposureOccupationalWpm);
        cycle["overrange"] = field->Overrange;
    } else {
        cycle["exposure"] = nullptr;
        cycle["overrange"] = nullptr;
    }
    return cycle;
}

// Compact, without spaces or line breaks; false leaves characters beyond ASCII as they are instead
// of escaping them. With replace, bytes that are not UTF-8 become U+FFFD, where the default would
// throw. Numbers that are not finite are written as null.
std::string TreeText(const TTree& Tree)
{
    return Tree.dump(-1, ' ', false, TTree::error_handler_t::replace);
}

std::string HistoryTreeText(const std::vector<TLogRow>& Rows,
                            const std::vector<TMinuteAggregate>& Minutes)
{
    TTree history;
    // Set to an array at once, since without rows it would otherwise stay null and be written so.
    TTree& cycles = history["cycles"] = TTree::array();
    for (const TLogRow& row : Rows)
        cycles.push_back(CycleTree(row));
    // Comes after the rows are filled in: ordered_json keeps an object's members in a vector, so
    // adding this one may move the first, and the reference to the cycles must not be used any
    // more.
    TTree& minutes = history["minutes"] = TTree::array();
    for (const TMinuteAggregate& minute : Minutes) {
        TTree tree;
        tree["time"] = FormatLogTime(minute.Start);
        tree["min"] = OptionalTree(minute.Min);
        tree["mean"] = OptionalTree(minute.Mean);
        tree["max"] = OptionalTree(minute.Max);
        tree["cycles"] = minute.Cycles;
        tree["good"] = minute.Good;
        minutes.push_back(tree);
    }
    return TreeText(history);
}

struct HistoryCase {
    const char* Name;
    std::vector<TLogRow> Rows;
    std::vector<TMinuteAggregate> Minutes;
};

// What a text, a number or a time can hold at its longest or oddest.
std::vector<HistoryCase> OddHistories()
{
    // Used for most rows and minutes, so that the cases differ by their texts and numbers alone.
    const auto t = Utc(2026, 12, 16, 9, 15, 2, 347);
    const auto row = [&](double Reading, const std::string& Shown, const std::string& Unit,
                         const std::string& Frequency) {
        TLogRow good = Good(t, Reading);
        good.Shown = Shown;
        good.Unit = Unit;
        good.Frequency = Frequency;
        return good;
    };
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The longest text a double takes: a sign, 17 digits, a point and e-308 make 24 characters.
    // The least int adds the longest range, 11 characters with its sign.
    TLogRow extremes = row(-2.2250738585072014e-308, "-1", "~mV", "");
    extremes.Range = std::numeric_limits<int>::min();
    extremes.Calibration = 1e300;
    TLogRow widest = row(1.7976931348623157e308, "1", "~V", "");
    widest.Range = std::numeric_limits<int>::max();
    widest.Calibration = -0.005;
    // A time before 1970, so its count since the epoch is negative. The reading and the control
    // character are left over and must not appear in the text, nor add to it.
    TLogRow leftOver = Failed(Utc(1969, 7, 20, 20, 17, 40), TCycleStatus::NoData);
    leftOver.Reading = 12;
    leftOver.Shown = "\x01";
    // The latest time the clock holds (its nanoseconds end in 2262).
    TLogRow late = Failed(Utc(2262, 4, 11, 23, 47, 16, 854), TCycleStatus::DeviceError);
    // The greatest count has 20 digits. The minimum and the maximum are not finite and are written
    // as null, and the mean is negative with zeros after its point, which makes a long number
    // without an exponent.
    const TMinuteAggregate most{
        t, std::numeric_limits<std::uint64_t>::max(), 0, nan, inf, -0.00012345678901234567};
    const TMinuteAggregate none{t, 0, 0, {}, {}, {}};
    const TMinuteAggregate usual{t, 264, 263, 49.987654321098765, 50.012345678901234, 50.0};
    // The bytes that are not UTF-8 differ in kind: bytes that never occur, a sequence cut off
    // after its first or second byte, an overlong form and a surrogate. Each must be replaced just
    // as the library does it, as the number of replacement characters is part of the bytes
    // compared.
    return {
        {"nothing", {}, {}},
        {"control characters, quotes and backslashes",
         {row(1, "\x01\x1f\"\\\n\t\x7f", "m\"T", "5\\0Hz")},
         {}},
        {"bytes that are not UTF-8",
         {row(2, "\xff\xfe", "\xc3", "\xc0\xaf"), row(3, "\xed\xa0\x80", "mT\xe2\x88", "")},
         {}},
        {"UTF-8 beyond ASCII", {row(4, "\xc2\xb5", "\xe2\x88\xbcV", "50\xe2\x80\xafHz")}, {}},
        {"the longest numbers", {extremes, widest}, {most}},
        {"numbers JSON has no text for", {row(nan, "", "", ""), row(-inf, "", "", "")}, {}},
        {"fixed and exponent forms",
         {row(123456789012345.67, "", "", ""), row(1e15, "", "", ""), row(1e16, "", "", ""),
          row(5e-324, "", "", ""), row(-0.0, "", "", ""), row(0.0001, "", "", "")},
         {}},
        {"failed cycles and odd times", {leftOver, late}, {none}},
        {"minutes only", {}, {usual, none, most}},
    };
}

// A week of minutes and an hour of cycles, as the server keeps them, with
// readings of all their digits.
HistoryCase FullHistory()
{
    TReadingHistory history;
    const auto start = Utc(2026, 12, 9, 10, 0, 0);
    // One cycle for each of the week's 10080 minutes, so a minute's minimum and maximum are the
    // same reading.
    for (int i = 0; i < 7 * 24 * 60; ++i)
        history.Add(Good(start + minutes{i}, 50 + std::sin(i)));
    const auto hour = start + days{7};
    // Four cycles a second for an hour, 14400 in all. Their coming lets the rows of the week
    // before pass into minutes.
    for (int i = 0; i < 4 * 3600; ++i) {
        TLogRow row = Good(hour + milliseconds{250 * i}, 50 + std::sin(i) / 7);
        row.Frequency = i % 2 ? "50Hz" : "";
        if (i % 3 != 0) // blocks with a tone, without one, and rows without the analysis
            row.Field =
                TFieldFigures{(50 + std::sin(i) / 7) * 1.0003,
                              {},
                              i % 3 == 1 ? std::optional<double>(50 + i % 7 / 97.0) : std::nullopt,
                              i % 3 == 1 ? std::optional<double>(std::cos(i) / 9) : std::nullopt,
                              std::sin(i) / 3 + 0.5,
                              std::sin(i) / 15 + 0.1};
        // One cycle in a hundred fails, 144 of them, so that the rows have nulls among them as a
        // real hour may.
        history.Add(i % 100 == 7 ? Failed(row.Time, TCycleStatus::NoData) : row);
    }
    return {"a full history", history.RowsAfter(std::nullopt), history.MinutesAfter(std::nullopt)};
}

TEST(HistoryJson, ByteForByteTheTextOfItsTreeOfValues)
{
    std::vector<HistoryCase> cases = OddHistories();
    cases.push_back(FullHistory());
    // Guards the case itself: were the history to keep far less, the comparison would still pass
    // but cover little. The limits lie below the 14400 cycles and 10080 minutes added, as the
    // oldest minutes drop out when the last hour comes in.
    ASSERT_GT(cases.back().Rows.size(), 14000u);
    ASSERT_GT(cases.back().Minutes.size(), 10000u);
    for (const HistoryCase& c : cases) {
        // EXPECT_TRUE and not EXPECT_EQ, which would print both texts in full; the message shows
        // the first 2000 characters of each.
        EXPECT_TRUE(HistoryJson(c.Rows, c.Minutes) == HistoryTreeText(c.Rows, c.Minutes))
            << c.Name << ":\n"
            << HistoryJson(c.Rows, c.Minutes).substr(0, 2000) << "\n"
            << HistoryTreeText(c.Rows, c.Minutes).substr(0, 2000);
        // An event's text is the cycle's.
        for (const TLogRow& row : c.Rows)
            ASSERT_EQ(CycleJson(row), TreeText(CycleTree(row))) << c.Name;
    }
}

// The bound is never passed, so that the text never grows beyond what the
// server let it take; and it is close for the history the meter keeps,
// so that the server does not refuse answers it has room for.
TEST(HistoryJson, ItsBoundHoldsItAndIsClose)
{
    std::vector<HistoryCase> cases = OddHistories();
    const HistoryCase full = FullHistory();
    cases.push_back(full);
    for (const HistoryCase& c : cases) {
        const std::string text = HistoryJson(c.Rows, c.Minutes);
        const std::size_t bound = HistoryJsonBound(c.Rows, c.Minutes);
        EXPECT_LE(text.size(), bound) << c.Name;
        // The size alone does not tell whether the text had to be moved to a larger block on the
        // way, as a string that grows takes more room than it needs. A string that reserves the
        // bound shows the capacity that is allowed.
        std::string reserved;
        reserved.reserve(bound);
        EXPECT_LE(text.capacity(), reserved.capacity()) << c.Name << ": the text grew";
    }
    const std::size_t size = HistoryJson(full.Rows, full.Minutes).size();
    const std::size_t bound = HistoryJsonBound(full.Rows, full.Minutes);
    // At most 30 percent above the size: a text of 10 MB may have a bound of 13 MB. Asked of the
    // full history only; for the short, odd ones it need merely hold.
    EXPECT_LE(double(bound), 1.3 * double(size)) << size << " bytes, bound " << bound;
    // Goes into the test's report for comparing runs and decides nothing.
    RecordProperty("full_history_bytes", std::to_string(size));
    RecordProperty("full_history_bound", std::to_string(bound));
}

TEST(StatisticsJson, SummariesAndCounts)
{
    TReadingHistory history;
    // Before any cycle the share of good ones is null, as there is nothing to divide by, while the
    // counts are 0.
    EXPECT_EQ(json::parse(StatisticsJson(history))["since_start"],
              json::parse(R"({"min": null, "mean": null, "max": null, "good_share": null,
                              "cycles": 0, "good": 0})"));
    const auto t0 = Utc(2026, 12, 16, 10, 0, 0);
    // The first reading counts for 1 s and the second for the 1 s since it, so the mean is (2 + 4)
    // / 2 = 3. Two good cycles of three give the share of 0.666.
    history.Add(Good(t0, 2));
    history.Add(Good(t0 + 1s, 4));
    history.Add(Failed(t0 + 70s, TCycleStatus::DeviceError));
    const json statistics = json::parse(StatisticsJson(history));
    EXPECT_EQ(statistics["since_start"],
              json::parse(R"({"min": 2, "mean": 3, "max": 4, "good_share": 0.6666666666666666,
                              "cycles": 3, "good": 2})"));
    EXPECT_TRUE(statistics["last_minute"]["mean"].is_null());
    // The last minute holds only the failed cycle at 70 s, the good ones being more than 60 s
    // older. Its share is therefore 0 of 1, a number, while its mean is null.
    EXPECT_EQ(statistics["last_minute"]["good_share"], 0);
    EXPECT_EQ(statistics["last_hour"]["cycles"], 3);
    EXPECT_EQ(statistics["counts"], json::parse(R"({"ok": 2, "no-data": 0, "device-error": 1})"));
}

} // namespace
