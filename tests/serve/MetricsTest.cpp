/*
 * Checks the Prometheus text that MetricsText writes for a history of cycles, and how
 * PanelFrequency gets a number out of the panel's frequency caption. The tests fill a
 * TReadingHistory with rows in the order of their times, take the text once and look at it in
 * three ways: as a whole against a literal, by single sample lines, and by handing it to promtool.
 * The whole text pins the order and the wording, while the table of cases pins when a sample is
 * there. The helper cycle with a field serves both the table and promtool's test.
 */
#include "serve/Metrics.h"

#include "Rows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace
{

using namespace std::chrono;
using namespace serve_test;

// Two good cycles, one without data and a device error give the counters 2, 1 and 1. As the last
// cycle failed, the gauges of the reading, range, frequency and field keep their HELP and TYPE
// lines but have no sample, although the good rows had a frequency. The calibration, the time of
// the last cycle and that of the last good one remain. A metric that is added, moved or reworded
// has to be changed in the literal too.
TEST(Metrics, TheExpositionOfAFewCycles)
{
    TReadingHistory history;
    TLogRow first = Good(Utc(2026, 12, 16, 9, 15, 2, 347), 50.012345678901234);
    first.Frequency = "  50Hz";
    history.Add(first);
    TLogRow second = Good(Utc(2026, 12, 16, 9, 15, 3, 5), 0.35);
    second.Range = 500;
    second.Unit = "~V";
    second.Frequency = "1234Hz";
    history.Add(second);
    history.Add(Failed(Utc(2026, 12, 16, 9, 15, 4), TCycleStatus::NoData));
    TLogRow last = Failed(Utc(2026, 12, 16, 9, 15, 5, 120), TCycleStatus::DeviceError);
    // Differs from the 1.07 the other rows have, so that the expected 0.5 can come from this row
    // alone: the calibration is told for a failed cycle too.
    last.Calibration = 0.5;
    history.Add(last);

    // The quote and the backslash in the version must each get a backslash before them in the
    // label: x\y becomes x\\y. The times are seconds with their milliseconds and without trailing
    // zeros: 9:15:05.120 ends in 505.12, and the last good cycle, 9:15:03.005, in 503.005.
    EXPECT_EQ(MetricsText(history, "1.1.0 (git v1.1.0-3-g\"x\\y)"),
              "# HELP talvek_reading The last cycle's reading, in the unit the display shows "
              "(mT, mV or V); absent while the last cycle failed.\n"
              "# TYPE talvek_reading gauge\n"
              "# HELP talvek_cycles_total Measuring cycles by their outcome.\n"
              "# TYPE talvek_cycles_total counter\n"
              "talvek_cycles_total{status=\"ok\"} 2\n"
              "talvek_cycles_total{status=\"no-data\"} 1\n"
              "talvek_cycles_total{status=\"device-error\"} 1\n"
              "# HELP talvek_calibration_factor The calibration factor of the last cycle.\n"
              "# TYPE talvek_calibration_factor gauge\n"
              "talvek_calibration_factor 0.5\n"
              "# HELP talvek_range_full_scale The full scale of the last cycle's range, in the "
              "reading's unit; absent while the last cycle failed.\n"
              "# TYPE talvek_range_full_scale gauge\n"
              "# HELP talvek_last_cycle_timestamp_seconds When the last cycle's block ended, in "
              "seconds since the Unix epoch.\n"
              "# TYPE talvek_last_cycle_timestamp_seconds gauge\n"
              "talvek_last_cycle_timestamp_seconds 1797412505.12\n"
              "# HELP talvek_last_good_cycle_timestamp_seconds When the last good cycle's block "
              "ended, in seconds since the Unix epoch.\n"
              "# TYPE talvek_last_good_cycle_timestamp_seconds gauge\n"
              "talvek_last_good_cycle_timestamp_seconds 1797412503.005\n"
              "# HELP talvek_frequency_hertz The frequency the last cycle measured; absent while "
              "none is measured.\n"
              "# TYPE talvek_frequency_hertz gauge\n"
              "# HELP talvek_field_tesla The last cycle's frequency-true field within the band, "
              "RMS, in tesla; absent while the last cycle failed.\n"
              "# TYPE talvek_field_tesla gauge\n"
              "# HELP talvek_exposure_ratio The last cycle's exposure index, the sum of each "
              "tone's field over its reference level (1 is at the level); absent while the last "
              "cycle failed.\n"
              "# TYPE talvek_exposure_ratio gauge\n"
              "# HELP talvek_exposure_wpm_ratio The last cycle's exposure index by the weighted "
              "peak method, the peak over the block of the sum of each tone's weighted field over "
              "its reference level (1 is at the level); absent while the last cycle failed.\n"
              "# TYPE talvek_exposure_wpm_ratio gauge\n"
              "# HELP talvek_overrange 1 where a sample of the last cycle's block lay at an end of "
              "the card's range (the field and the exposure are then at least what they read), "
              "else 0; absent while the last cycle failed.\n"
              "# TYPE talvek_overrange gauge\n"
              "# HELP talvek_fundamental_hertz The frequency of the last cycle's strongest tone; "
              "absent while the last cycle failed or had no tone.\n"
              "# TYPE talvek_fundamental_hertz gauge\n"
              "# HELP talvek_thd_ratio The last cycle's total harmonic distortion: the RMS of the "
              "fundamental's harmonics 2 to 40 within the band over the fundamental; absent while "
              "the last cycle failed, had no tone, or had no harmonic it could tell.\n"
              "# TYPE talvek_thd_ratio gauge\n"
              "# HELP talvek_build_info The program's version, as a label; always 1.\n"
              "# TYPE talvek_build_info gauge\n"
              "talvek_build_info{version=\"1.1.0 (git v1.1.0-3-g\\\"x\\\\y)\"} 1\n");
}

// Rows go into an empty history in their order, so the last one is the last cycle. An entry of
// Present ends in a line feed where its value matters, so that "talvek_frequency_hertz 50" does
// not also match 500; an entry of Absent ends in the space or brace after the name, so that
// whatever value the sample had, it would be found.
struct SampleCase {
    const char* Name;
    std::vector<TLogRow> Rows;
    std::vector<std::string> Present, Absent; // sample lines, or their names
};

// Matches at the start of a line only: after a line feed, or at the very beginning of the text,
// which has none before it. A plain search would also find a metric's name in its HELP and TYPE
// lines, which are there without a sample, and the checks for absence would fail.
bool HasLine(const std::string& Text, const std::string& Start)
{
    return Text.find("\n" + Start) != std::string::npos || Text.rfind(Start, 0) == 0;
}

// A cycle's field: 100 uT at 50 Hz with 20 uT at 150 Hz.
TFieldFigures MainsWithItsThird()
{
    TFieldFigures field;
    // The root of the sum of the squares of the two components: 100 * 100 + 20 * 20 = 10400, whose
    // root is 101.98. The text gives it in tesla and to six digits, 0.00010198.
    field.Field = 101.98039027185569;
    field.Components = {{50, 100}, {150, 20}};
    // Not quite the 50 of the first component, so that a fundamental taken from the components
    // would not pass for this one.
    field.Fundamental = 49.998;
    field.Thd = 0.2;
    // The four exposures all differ, so that a figure under the wrong reference or the wrong
    // method shows up.
    field.ExposurePublic = 0.6;
    field.ExposureOccupational = 0.12;
    field.ExposurePublicWpm = 0.45;
    field.ExposureOccupationalWpm = 0.09;
    field.Overrange = true;
    return field;
}

// Each gauge is there while the last cycle has a value for it and gone otherwise, instead of
// showing zero or an old value. The counters and the build info are there from the start, the
// counters at 0, before any cycle was added.
TEST(Metrics, SamplesThatAreThereOnlyWhileTheyHaveAValue)
{
    TLogRow withFrequency = Good(Utc(2026, 1, 1, 0, 0, 0), 48.69);
    withFrequency.Frequency = "  50Hz";
    TLogRow overLimit = withFrequency;
    // The caption is not empty but holds no number, so the reading must stay while the frequency's
    // sample goes.
    overLimit.Frequency = "f>fmax";
    TLogRow withField = Good(Utc(2026, 1, 1, 0, 0, 0), 100.5);
    withField.Field = MainsWithItsThird();
    TLogRow noTone = withField;
    // Figures that are present but empty, unlike a row with no figures at all: the exposures and
    // the overrange are then told as 0, and only the fundamental and the distortion are absent.
    // The field of 0.004 uT becomes 4e-09 tesla.
    noTone.Field = TFieldFigures{};
    noTone.Field->Field = 0.004;
    // The samples that come from the field's figures. Two cases expect them all to be absent, for
    // different reasons: the last cycle failed after one with a field, or it was good but carried
    // no figures.
    const std::vector<std::string> fieldNames = {
        "talvek_field_tesla ", "talvek_exposure_ratio{",    "talvek_exposure_wpm_ratio{",
        "talvek_overrange ",   "talvek_fundamental_hertz ", "talvek_thd_ratio "};
    const SampleCase cases[] = {
        {"before any cycle",
         {},
         {"talvek_cycles_total{status=\"ok\"} 0\n", "talvek_cycles_total{status=\"no-data\"} 0\n",
          "talvek_cycles_total{status=\"device-error\"} 0\n", "talvek_build_info{"},
         {"talvek_reading ", "talvek_calibration_factor ", "talvek_range_full_scale ",
          "talvek_last_cycle_timestamp_seconds ", "talvek_last_good_cycle_timestamp_seconds ",
          "talvek_frequency_hertz "}},
        {"a frequency measured",
         {withFrequency},
         {"talvek_frequency_hertz 50\n", "talvek_reading 48.69\n",
          "talvek_last_cycle_timestamp_seconds 1767225600\n",
          "talvek_last_good_cycle_timestamp_seconds 1767225600\n", "talvek_range_full_scale 100\n",
          "talvek_calibration_factor 1.07\n"},
         {}},
        {"a frequency over the limit",
         {overLimit},
         {"talvek_reading 48.69\n"},
         {"talvek_frequency_hertz "}},
        // While the cycles fail, the field is not known: Prometheus marks
        // its series stale rather than keep the last good value.
        {"a failed cycle after a good one",
         {withFrequency, Failed(Utc(2026, 1, 1, 0, 0, 1), TCycleStatus::NoData)},
         {"talvek_last_good_cycle_timestamp_seconds 1767225600\n",
          "talvek_last_cycle_timestamp_seconds 1767225601\n"},
         {"talvek_reading ", "talvek_range_full_scale ", "talvek_frequency_hertz "}},
        {"a field measured",
         {withField},
         {"talvek_field_tesla 0.00010198\n",
          "talvek_exposure_ratio{reference=\"icnirp2010_public\"} 0.6\n",
          "talvek_exposure_ratio{reference=\"icnirp2010_occupational\"} 0.12\n",
          "talvek_exposure_wpm_ratio{reference=\"icnirp2010_public\"} 0.45\n",
          "talvek_exposure_wpm_ratio{reference=\"icnirp2010_occupational\"} 0.09\n",
          "talvek_overrange 1\n", "talvek_fundamental_hertz 49.998\n", "talvek_thd_ratio 0.2\n"},
         {}},
        {"a field without a tone",
         {noTone},
         {"talvek_field_tesla 4e-09\n",
          "talvek_exposure_ratio{reference=\"icnirp2010_public\"} 0\n",
          "talvek_exposure_wpm_ratio{reference=\"icnirp2010_public\"} 0\n", "talvek_overrange 0\n"},
         {"talvek_fundamental_hertz ", "talvek_thd_ratio "}},
        {"a failed cycle after a field",
         {withField, Failed(Utc(2026, 1, 1, 0, 0, 1), TCycleStatus::NoData)},
         {},
         fieldNames},
        {"a good cycle without the field's figures", {withFrequency}, {}, fieldNames},
        {"a good cycle after failed ones",
         {Failed(Utc(2026, 1, 1, 0, 0, 1), TCycleStatus::DeviceError),
          Good(Utc(2026, 1, 1, 0, 0, 2, 500), 3)},
         {"talvek_reading 3\n", "talvek_range_full_scale 100\n",
          "talvek_last_good_cycle_timestamp_seconds 1767225602.5\n"},
         {}},
        {"failed cycles only",
         {Failed(Utc(2026, 1, 1, 0, 0, 1), TCycleStatus::DeviceError)},
         {"talvek_calibration_factor 1.07\n", "talvek_last_cycle_timestamp_seconds 1767225601\n",
          "talvek_cycles_total{status=\"device-error\"} 1\n"},
         {"talvek_reading ", "talvek_range_full_scale ",
          "talvek_last_good_cycle_timestamp_seconds "}},
    };
    for (const SampleCase& c : cases) {
        // A new history for each case, since the counters and the last good cycle's time would
        // otherwise carry over from the case before.
        TReadingHistory history;
        for (const TLogRow& row : c.Rows)
            history.Add(row);
        const std::string text = MetricsText(history, "1.1.0");
        for (const std::string& line : c.Present)
            EXPECT_TRUE(HasLine(text, line)) << c.Name << ": " << line << " missing in\n" << text;
        for (const std::string& line : c.Absent)
            EXPECT_FALSE(HasLine(text, line)) << c.Name << ": " << line << " in\n" << text;
    }
}

// Spaces before the digits are the panel's padding and are skipped; after them come digits and
// then "Hz" directly, with nothing in between. A sign, a space within the number or a missing unit
// gives no value. Zero is a value of its own: "   0Hz" gives 0, while "    Hz" gives none.
TEST(Metrics, TheFrequencyPanelsNumber)
{
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"  50Hz", 50},
        {"1234Hz", 1234},
        {"   0Hz", 0},
        {"50Hz", 50},
        {"10000Hz", 10000},
        {"f>fmax", std::nullopt},
        {"", std::nullopt},
        {"Hz", std::nullopt},
        {"    Hz", std::nullopt},
        {" -5Hz", std::nullopt},
        {"5 0Hz", std::nullopt},
        {"50 Hz", std::nullopt},
        {"50", std::nullopt},
    };
    for (const auto& [caption, value] : cases)
        EXPECT_EQ(PanelFrequency(caption), value) << '"' << caption << '"';
}

// Prometheus's own checker takes the body, with and without samples.
TEST(Metrics, PromtoolAcceptsTheBody)
{
    // The empty history has metrics declared without a sample, the measured one has samples for
    // its reading, frequency and field.
    TReadingHistory empty, measured;
    TLogRow row = Good(Utc(2026, 12, 16, 9, 15, 2, 347), 50.01);
    row.Frequency = "  50Hz";
    row.Field = MainsWithItsThird();
    measured.Add(row);
    for (const TReadingHistory* history : {&empty, &measured}) {
        // The process number keeps test processes that run at the same time from writing to each
        // other's files.
        const std::string base = testing::TempDir() + "talvek-metrics-" + std::to_string(getpid());
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before promtool reads it.
        std::ofstream(base + ".txt") << MetricsText(*history, "1.1.0 (git abc)");
        const std::string command =
            "promtool check metrics < " + base + ".txt > " + base + ".out 2>&1";
        // Goes through the shell, so promtool must be on the path; without it the status is not 0
        // and the test fails with the shell's message, which the redirection has put in the .out
        // file.
        const int status = std::system(command.c_str());
        std::ifstream out(base + ".out");
        std::stringstream said;
        said << out.rdbuf();
        // Both files go before the checks, and the output is already held in memory, so a failure
        // leaves nothing behind.
        std::remove((base + ".txt").c_str());
        std::remove((base + ".out").c_str());
        EXPECT_EQ(status, 0) << said.str();
        // Checked besides the status, so that anything promtool prints about names, types or help
        // texts fails the test as well.
        EXPECT_EQ(said.str(), "") << "promtool has a remark";
    }
}

} // namespace
