/*
 * Runs the same checks over each of the seven display modes, with the Modes table giving for every
 * mode its menu item, click handler, command line name and expected state. Two tests first put the
 * window into a different state, then select the mode by its handler or by its start option, and
 * both end in the same ExpectTheMode. The others feed a sine through the scripted driver, call the
 * idle handler once per cycle and read the panel captions. Mode flags and needle position are
 * globals, so each test has to set what it relies on.
 */
#include "app/StartOptions.h"
#include "capture/Vzorky.h"
#include "display/DisplayVariables.h"
#include "support/ScriptedDriver.h"
#include "support/WindowFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace
{

using ModeItem = TMenuItem* TForm1::*;
using ModeHandler = void (TForm1::*)(TObject*);

// One row per mode. The panel columns and the digit flags are separate expectations:
// NeedleGenerator shows Panel4 while SmallDigitsOn stays 0. NeedleReset tells whether the switch
// returns the needle to 0.
struct ModeCase {
    const char* Name;
    const char* Option; // its name on the command line
    ModeItem Item;
    ModeHandler Handler;
    bool SmallPanel, FrequencyPanel, LargePanel;
    std::int32_t Small, Large, Generator;
    bool NeedleReset, FrequencyMeasured;
};

// GoogleTest finds this by argument-dependent lookup and prints the mode's name in failures
// instead of the raw bytes of the struct.
void PrintTo(const ModeCase& c, std::ostream* out)
{
    *out << c.Name;
}

const ModeCase Modes[] = {
    {"NeedleOnly", "needle", &TForm1::jen1, &TForm1::jen1Click, false, false, false, 0, 0, 0, true,
     false},
    {"DigitalAndNeedle", "needle+digits", &TForm1::rukovidigitlnvoltmmetrV11,
     &TForm1::rukovidigitlnvoltmmetrV11Click, true, false, false, 1, 0, 0, true, false},
    {"DigitalOnly", "digits", &TForm1::jendigitlnvoltmetrV11, &TForm1::jendigitlnvoltmetrV11Click,
     false, false, true, 0, 1, 0, false, false},
    {"NeedleGenerator", "needle+generator",
     &TForm1::rukovvoltmetrneboamprmetradigitlnmifrekvencegenertoru1,
     &TForm1::rukovvoltmetrneboamprmetradigitlnmifrekvencegenertoru1Click, true, true, false, 0, 0,
     1, true, false},
    {"NeedleFrequency", "needle+frequency", &TForm1::rukovvoltmetrsnulouvlevoadigitlnmifrekvence1,
     &TForm1::rukovvoltmetrsnulouvlevoadigitlnmifrekvence1Click, true, true, false, 0, 0, 0, true,
     true},
    {"DigitalGenerator", "digits+generator",
     &TForm1::digitlnvoltmetrneboamprmetradigitlnmifrekvencegenertoru1,
     &TForm1::digitlnvoltmetrneboamprmetradigitlnmifrekvencegenertoru1Click, true, true, true, 0, 1,
     1, false, false},
    {"DigitalFrequency", "digits+frequency", &TForm1::digitlnvoltmetrV1adigitlnmifrekvence1,
     &TForm1::digitlnvoltmetrV1adigitlnmifrekvence1Click, true, true, true, 0, 1, 0, false, true},
};

class DisplayMode : public testing::TestWithParam<ModeCase>
{
protected:
    // Channels are interleaved, so w / 2 is the sample number and odd words are the silent second
    // channel. The cast through int16_t keeps the two's complement bits of negative samples. The
    // reading follows as 800 / sqrt(2) x sqrt(10001/20001) x 0.1217268 = 48.69.
    void SetUp() override
    {
        MainWindow();
        // A 50 Hz sine on the first channel, reading 48.69.
        for (int w = 0; w < 20001; ++w)
            Driver.Block[w] =
                w % 2 ? 0
                      : static_cast<std::uint16_t>(static_cast<std::int16_t>(
                            std::lround(800 * std::sin(2 * M_PI * 50 * (w / 2) / 44100.0))));
    }
    void Cycle()
    {
        bool done = true;
        Form1->MyIdleEvent(Application, done);
    }
    ScriptedDriver Driver;
};

// Start from another mode, with flags and needle that the switch must change.
void LeaveTheMode()
{
    Form1->digitlnvoltmetrV1adigitlnmifrekvence1Click(nullptr);
    ScaleDrawn[2] = 1;
    // 345 is a marker: modes without NeedleReset must leave it alone, the others must bring it to
    // 0.
    NeedleShown = 345;
}

void ExpectTheMode(const ModeCase& c)
{
    // Compares pointers to members, so just the row under test may have its item marked; a mark
    // left on the previous mode fails here.
    for (const ModeCase& other : Modes)
        EXPECT_EQ((Form1->*other.Item)->Default(), other.Item == c.Item) << other.Name;
    EXPECT_EQ(Form1->Panel4->Visible(), c.SmallPanel);
    EXPECT_EQ(Form1->Panel9->Visible(), c.FrequencyPanel);
    EXPECT_EQ(Form1->Panel10->Visible(), c.LargePanel);
    EXPECT_TRUE(Form1->Panel2->Visible());
    EXPECT_FALSE(Form1->Panel3->Visible());
    EXPECT_EQ(SmallDigitsOn, c.Small);
    EXPECT_EQ(LargeDigitsOn, c.Large);
    EXPECT_EQ(GeneratorMode, c.Generator);
    // Expects all six entries cleared, including the one LeaveTheMode set to 1.
    EXPECT_EQ((std::vector<std::int32_t>(ScaleDrawn, ScaleDrawn + 6)),
              std::vector<std::int32_t>(6, 0));
    EXPECT_EQ(NeedleShown, c.NeedleReset ? 0 : 345);
}

TEST_P(DisplayMode, SetsPanelsFlagsAndTheOneMark)
{
    LeaveTheMode();
    (Form1->*GetParam().Handler)(nullptr);
    ExpectTheMode(GetParam());
}

TEST_P(DisplayMode, NamedAtStartItIsSetAsByItsItem)
{
    LeaveTheMode();
    ApplyStartOptions({.Calibration = std::nullopt, .Mode = GetParam().Option});
    ExpectTheMode(GetParam());
}

TEST_P(DisplayMode, MeasuresTheFrequencyOnlyInTheFrequencyModes)
{
    const ModeCase& c = GetParam();
    (Form1->*c.Handler)(nullptr);
    // The marker caption shows whether the cycle wrote to Panel9 at all: it survives in the modes
    // that do not measure.
    Form1->Panel9->SetCaption("last");
    Cycle();
    EXPECT_EQ(Form1->Panel9->Caption(), c.FrequencyMeasured ? "  50Hz" : "last");
    // The reading goes where the digit flags say.
    if (c.Small == 1) {
        // 48.69 is shown rounded to 49 and padded to four characters.
        EXPECT_EQ(Form1->Panel4->Caption(), "  49");
    }
    if (c.Large == 1) {
        EXPECT_EQ(Form1->Panel10->Caption(), "  49");
    }
}

INSTANTIATE_TEST_SUITE_P(Seven, DisplayMode, testing::ValuesIn(Modes),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(DisplayModes, GeneratorModeKeepsTheLastFrequencyAndLeavingHidesIt)
{
    MainWindow();
    ScriptedDriver driver;
    for (int w = 0; w < 20001; w += 2)
        driver.Block[w] = static_cast<std::uint16_t>(static_cast<std::int16_t>(
            std::lround(8000 * std::sin(2 * M_PI * 20 * (w / 2) / 44100.0))));
    bool done = true;
    Form1->rukovvoltmetrsnulouvlevoadigitlnmifrekvence1Click(nullptr);
    // Selecting a mode does not measure; the caption changes only when a cycle runs in a frequency
    // mode.
    Form1->MyIdleEvent(Application, done);
    ASSERT_EQ(Form1->Panel9->Caption(), "  20Hz");

    for (int w = 0; w < 20001; w += 2)
        driver.Block[w] = static_cast<std::uint16_t>(static_cast<std::int16_t>(
            std::lround(8000 * std::sin(2 * M_PI * 50 * (w / 2) / 44100.0))));
    // The input is now 50 Hz, so a caption still at 20 Hz proves that the generator mode did not
    // measure it.
    Form1->rukovvoltmetrneboamprmetradigitlnmifrekvencegenertoru1Click(nullptr);
    Form1->MyIdleEvent(Application, done);
    EXPECT_TRUE(Form1->Panel9->Visible());
    EXPECT_EQ(Form1->Panel9->Caption(), "  20Hz");

    Form1->jen1Click(nullptr);
    EXPECT_FALSE(Form1->Panel9->Visible());
    EXPECT_FALSE(Form1->Panel4->Visible());
    Form1->rukovvoltmetrsnulouvlevoadigitlnmifrekvence1Click(nullptr);
    // Coming back shows the old value until the next cycle replaces it.
    EXPECT_EQ(Form1->Panel9->Caption(), "  20Hz");
    Form1->MyIdleEvent(Application, done);
    EXPECT_EQ(Form1->Panel9->Caption(), "  50Hz");
}

} // namespace
