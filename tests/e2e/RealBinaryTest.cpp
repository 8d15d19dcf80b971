// What a person sees of every range, and the calibration bar driven as a
// person drives it.
#include "e2e/RealMeter.h"

#include <map>
#include <thread>

namespace
{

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

} // namespace

namespace
{

bool IsDark(QRgb Pixel)
{
    return qGray(Pixel) < 110;
}

// The one menu command drawn in black (the others are disabled, grey).
QPoint EnabledMenuCommand(const QImage& Screen, int MenuHeight)
{
    QRect found;
    for (int y = 0; y < MenuHeight; ++y)
        for (int x = 0; x < 800; ++x)
            if (qGray(Screen.pixel(x, y)) < 40)
                found |= QRect(x, y, 1, 1);
    return found.center();
}

TEST_F(RealMeter, CalibrationBarDrivenByMouseScalesTheReading)
{
    using namespace std::chrono_literals;
    ASSERT_TRUE(StartAudio(581)); // reads 50.01
    StartMeter();
    QImage screen = AwaitNeedle(400);
    ASSERT_FALSE(screen.isNull());
    const int top = PictureTopOf(screen);

    const QPoint test = EnabledMenuCommand(screen, top);
    ASSERT_FALSE(test.isNull());
    Display.Click(test.x(), test.y());
    // The bar lies at (0, 8) over the picture; its scroll bar's right arrow
    // ends at 72 + 601. Fifty clicks: 1.00 -> 1.50.
    std::this_thread::sleep_for(500ms);
    Display.Click(72 + 601 - 6, top + 8 + 8, 50);
    screen = AwaitNeedle(600); // 75.02
    ASSERT_FALSE(screen.isNull()) << "the reading was not scaled by 1.50";
    EXPECT_EQ(SmallDigits(screen), "75");
    EXPECT_PRED2(ReadsAs, ReadText(screen, QRect(674, top + 10, 117, 17), Name("edit"), IsDark, 4),
                 "konstanta = 1.50");

    // "zavřít" hides the bar; the factor stays.
    Display.Click(37, top + 8 + 8);
    std::this_thread::sleep_for(1s);
    screen = AwaitNeedle(600);
    ASSERT_FALSE(screen.isNull());
    EXPECT_EQ(qRgb(0, 0, 0), screen.pixel(700, top + 16) | 0xFF000000) << "the bar is still shown";
    EXPECT_EQ(CloseMeter(CloseBound), 0);
}

} // namespace
