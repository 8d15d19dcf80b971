// What a person sees of every range, and the calibration bar driven as a
// person drives it.
#include "e2e/CommandLineAnswers.h"
#include "e2e/RealMeter.h"

#include <map>

namespace
{

using namespace std::chrono_literals;

struct RangeCase {
    const char* Range;
    int Amplitude;      // of a square wave on the first channel
    const char* Digits; // as the small display shows them, blanks dropped
    int Target;         // needle position
};

// A square wave of amplitude A reads A x sqrt(10001/20001) x 0.1217268:
// 581 -> 50.01, 1743 -> 150.03, 4066 -> 349.99, 8713 -> 749.99,
// 17426 -> 1499.97, 29044 -> 2500.0.
const RangeCase Cases[] = {
    {"100", 581, "50", 400},      {"200", 1743, "150", 600},    {"500", 4066, "0.350", 560},
    {"1000", 8713, "0.750", 600}, {"2000", 17426, "1.50", 600}, {"5000", 29044, "2.50", 400},
};

TEST_F(RealMeter, ShowsTheNeedleDigitsAndUnitOfEveryRange)
{
    ASSERT_TRUE(Audio.Start()) << "the private audio server did not start";
    std::map<std::string, QImage> unitLabels;
    for (const RangeCase& c : Cases) {
        SCOPED_TRACE(std::string("range ") + c.Range);
        Feed(c.Amplitude);
        StartMeter();
        const QImage screen = AwaitNeedle(c.Target);
        ASSERT_FALSE(screen.isNull()) << "the needle did not come to " << c.Target;
        EXPECT_EQ(SmallDigits(screen), c.Digits);
        EXPECT_EQ(CloseMeter(CloseBound), 0);
        unitLabels[c.Range] = UnitLabel(screen);
    }
    EXPECT_NE(unitLabels["100"], unitLabels["200"]);
    EXPECT_NE(unitLabels["200"], unitLabels["500"]);
    EXPECT_NE(unitLabels["100"], unitLabels["500"]);
    for (const char* upper : {"1000", "2000", "5000"})
        EXPECT_EQ(unitLabels["500"], unitLabels[upper]) << upper;
}

TEST_F(RealMeter, CalibrationBarDrivenByMouseScalesTheReading)
{
    ExpectCalibrationByMouse(10s, CloseBound);
}

// Help, version and refusals come before any window: no display is needed.
TEST(CommandLine, AnswersWithoutADisplay)
{
    ExpectCommandLineAnswers({"env", "-u", "DISPLAY", "-u", "QT_QPA_PLATFORM", ProgramUnderTest()});
}

} // namespace
