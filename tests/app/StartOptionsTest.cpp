/*
 * Tests the command line from text to effect. CalibrationPosition turns a factor into a bar
 * position, ReadCommandLine fills a TStartOptions or reports why it cannot, and ApplyStartOptions
 * carries the result to the window. The reader writes to streams passed in and returns an exit
 * code, so its tests need no window; the last test does, and compares the option with moving the
 * bar by hand.
 */
#include "app/StartOptions.h"
#include "measure/MeasureVariables.h"
#include "platform/qt/QtInternals.h"
#include "record/ReadingLog.h"
#include "support/ScriptedDriver.h"
#include "support/WindowFixture.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QScrollBar>

#include <cmath>
#include <sstream>

namespace
{

// The result is in hundredths, so "0.5" is 50 and not 5. Digits are required on both sides of a
// point, and signs, exponents, blanks and a decimal comma are refused. A third decimal is refused
// rather than rounded, and a number too large for an int must yield nullopt instead of wrapping
// into the range.
TEST(CalibrationOption, FactorsFrom050To150WithAtMostTwoDecimals)
{
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"1", 100},
        {"1.5", 150},
        {"1.07", 107},
        {"0.50", 50},
        {"1.50", 150},
        {"0.5", 50},
        {"0.49", std::nullopt},
        {"1.51", std::nullopt},
        {"abc", std::nullopt},
        {"1.005", std::nullopt},
        {"", std::nullopt},
        {"1.", std::nullopt},
        {".5", std::nullopt},
        {"-1", std::nullopt},
        {"1,07", std::nullopt},
        {"+1", std::nullopt},
        {"1e0", std::nullopt},
        {"99999999999", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const auto& [text, position] : cases)
        EXPECT_EQ(CalibrationPosition(text), position) << '"' << text << '"';
}

struct CommandCase {
    std::vector<std::string> Arguments;
    int Exit;        // -1: the meter starts
    // An empty string is found in any text, so "" here demands nothing.
    const char* Out; // found in standard output
    const char* Err; // found in the first line of standard error
    bool Usage;      // the usage follows on standard error
};

TEST(CommandLine, ExitCodesStreamsAndTexts)
{
    // The usage follows an unknown option, a missing value or a bad value of most options. It is
    // left out for log file, log name and --serve errors and for --headless without --log, where
    // the message alone is expected. The --band rows fix its limits: both ends within 1 to 20000
    // and the lower one strictly below the upper.
    const CommandCase cases[] = {
        {{}, -1, "", "", false},
        {{"--help"}, 0, "Usage: talvek [OPTIONS]", "", false},
        {{"--version"}, 0, "talvek " TALVEK_PROJECT_VERSION, "", false},
        {{"--frobnicate"}, 2, "", "--frobnicate", true},
        {{"--log"}, 2, "", "--log", true},
        {{"--calibration", "1.005"}, 2, "", "--calibration", true},
        {{"--calibration=0.49"}, 2, "", "0.49", true},
        {{"--calibration", "abc"}, 2, "", "abc", true},
        {{"--mode", "needles"}, 2, "", "needles", true},
        {{"--mode=digits+frequency", "--calibration=1.07"}, -1, "", "", false},
        {{"--log", "/nonexistent-folder/readings.csv"},
         2,
         "",
         "/nonexistent-folder/readings.csv: No such file or directory",
         false},
        {{"--log", ""}, 2, "", "cannot open the log file", false},
        {{"--headless"}, 2, "", "--headless needs --log", false},
        {{"--headless", "--mode", "digits"}, 2, "", "--headless needs --log", false},
        {{"--log", "/tmp/readings-%S.csv"}, 2, "", "--log: %S is no field", false},
        {{"--log", "/tmp/readings-%Y-%m-%d-%M.csv"}, 2, "", "%M is no field", false},
        {{"--log", "/tmp/readings-%"}, 2, "", "--log: a lone %", false},
        {{"--headless", "--log", "/tmp/readings-%j.csv"}, 2, "", "%j is no field", false},
        {{"--serve", "99999"}, 2, "", "talvek: --serve: ", false},
        {{"--headless", "--serve", "host.example:80"}, 2, "", "talvek: --serve: ", false},
        {{"--coil-reference", "0"}, 2, "", "talvek: --coil-reference: ", true},
        {{"--coil-reference=-50"}, 2, "", "talvek: --coil-reference: ", true},
        {{"--coil-reference", "50Hz"}, 2, "", "talvek: --coil-reference: ", true},
        {{"--coil-reference", "16.7"}, -1, "", "", false},
        {{"--probe", "loop"}, 2, "", "talvek: --probe: ", true},
        {{"--probe", "flat"}, -1, "", "", false},
        {{"--band", "0.5-3000"}, 2, "", "talvek: --band: ", true},
        {{"--band", "3000-3000"}, 2, "", "talvek: --band: ", true},
        {{"--band", "500-100"}, 2, "", "talvek: --band: ", true},
        {{"--band", "10-20001"}, 2, "", "talvek: --band: ", true},
        {{"--band", "10"}, 2, "", "talvek: --band: ", true},
        {{"--band", "1-20000"}, -1, "", "", false},
    };
    for (const CommandCase& c : cases) {
        // The first argument is the program's own name, as in argv.
        std::vector<std::string> arguments{"talvek"};
        arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
        // Fresh options and streams for every row keep one case from affecting the next.
        TStartOptions options;
        std::ostringstream out, err;
        const std::string name = c.Arguments.empty() ? "(none)" : c.Arguments[0];
        EXPECT_EQ(ReadCommandLine(arguments, options, out, err), c.Exit) << name;
        EXPECT_NE(out.str().find(c.Out), std::string::npos) << name << ": " << out.str();
        // With no newline in the text, find gives npos and substr returns all of it.
        const std::string firstLine = err.str().substr(0, err.str().find('\n'));
        EXPECT_NE(firstLine.find(c.Err), std::string::npos) << name << ": " << err.str();
        // Checked both ways: usage that appears where the row says false fails too.
        EXPECT_EQ(err.str().find("Usage: talvek [OPTIONS]") != std::string::npos, c.Usage)
            << name << ": " << err.str();
        // Starting, --help and --version must leave standard error empty.
        if (c.Exit != 2) {
            EXPECT_EQ(err.str(), "") << name;
        }
    }
}

TEST(CommandLine, OptionsGiveTheirValues)
{
    TStartOptions options;
    std::ostringstream out, err;
    ASSERT_EQ(
        ReadCommandLine({"talvek", "--mode", "needle", "--calibration=1.5"}, options, out, err),
        -1);
    EXPECT_EQ(options.Mode, "needle");
    // Kept as a bar position in hundredths, not as the factor 1.5.
    EXPECT_EQ(options.Calibration, 150);
    // Without --log, reading the command line must not start the log.
    EXPECT_FALSE(ReadingLog.Active());
    // Without the field's options, the field's defaults.
    EXPECT_EQ(options.Field.ReferenceHz, 50);
    EXPECT_EQ(options.Field.Probe, TProbe::Coil);
    EXPECT_EQ(options.Field.BandLowHz, 10);
    EXPECT_EQ(options.Field.BandHighHz, 3000);

    TStartOptions field;
    ASSERT_EQ(ReadCommandLine(
                  {"talvek", "--coil-reference", "16.7", "--probe=flat", "--band", "5-2500.5"},
                  field, out, err),
              -1)
        << err.str();
    // Exact comparison: the parsed number must be the same value as the literal, with no
    // tolerance.
    EXPECT_EQ(field.Field.ReferenceHz, 16.7);
    EXPECT_EQ(field.Field.Probe, TProbe::Flat);
    EXPECT_EQ(field.Field.BandLowHz, 5);
    EXPECT_EQ(field.Field.BandHighHz, 2500.5);
}

// The factor given at start scales the digits as seven clicks on the bar's
// right arrow do.
TEST(CalibrationOption, ScalesTheReadingAsTheBarMovedThereDoes)
{
    MainWindow();
    ScriptedDriver driver;
    driver.FillChannels(3000, 0);
    bool done = true;

    ApplyStartOptions({.Calibration = 107, .Mode = ""});
    EXPECT_EQ(Form1->ScrollBar1->Position(), 107);
    EXPECT_EQ(Form1->Edit1->Text(), "konstanta = 1.07");
    Form1->MyIdleEvent(Application, done);
    // Kept before the bar is moved, since the next cycle overwrites both.
    const double byOption = Reading;
    const std::string digitsByOption = Form1->Panel4->Caption();

    // Back to 1.00, so that seven single steps of 0.01 end at 107 again. triggerAction takes the
    // path of a real click on the arrow.
    Form1->ScrollBar1->SetPosition(100);
    auto* bar = static_cast<QScrollBar*>(Form1->ScrollBar1->Internals().Widget.data());
    for (int click = 0; click < 7; ++click)
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    Form1->MyIdleEvent(Application, done);
    // Both ways must set the identical factor, so the readings are equal to the last bit.
    EXPECT_EQ(Reading, byOption);
    EXPECT_EQ(Form1->Panel4->Caption(), digitsByOption);
    // 3000 x sqrt(10001/20001) x 0.1217268 x 1.07 = 276.29
    EXPECT_EQ(digitsByOption, "0.276");

    // 1.00 is where the bar stands already: the text is written all the same.
    ApplyStartOptions({.Calibration = 100, .Mode = ""});
    // Position 100 has to undo the 1.07 left by the clicks.
    EXPECT_EQ(CalibrationFactor, 1.0);
    EXPECT_EQ(Form1->Edit1->Text(), "konstanta = 1.00");
}

} // namespace
