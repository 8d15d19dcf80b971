// The real program in a real X display, measuring a real signal through a
// private PulseAudio server: what a person sees on the screen.
#include "support/PulseServer.h"
#include "support/Spawn.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <ostream>
#include <thread>

namespace
{

constexpr QRgb Aqua = 0x00FFFF;
constexpr QRgb White = 0xFFFFFF;

struct RangeCase {
    const char* Range;
    int Amplitude;      // of a square wave on the first channel
    const char* Digits; // as the small panel shows them, blanks dropped
    int Target;         // needle position
};

// A square wave of amplitude A reads A x sqrt(10001/20001) x 0.1217268:
// 581 -> 50.01, 1743 -> 150.03, 4066 -> 349.99, 8713 -> 749.99,
// 17426 -> 1499.97, 29044 -> 2500.0.
const RangeCase Cases[] = {
    {"100", 581, "50", 400},      {"200", 1743, "150", 600},    {"500", 4066, "0.350", 560},
    {"1000", 8713, "0.750", 600}, {"2000", 17426, "1.50", 600}, {"5000", 29044, "2.50", 400},
};

QRgb Rgb(const QImage& Image, int X, int Y)
{
    return Image.pixel(X, Y) & 0xFFFFFF;
}

// Rows of the screen above the meter picture (the menu bar): the base line
// is the band of rows that are aqua over most of their width, around y = 170.
int PictureTop(const QImage& Screen)
{
    int first = -1, last = -1;
    for (int y = 0; y < 400; ++y) {
        int aqua = 0;
        for (int x = 0; x < 800; ++x)
            aqua += Rgb(Screen, x, y) == Aqua;
        if (aqua > 600) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    return first < 0 ? -1 : (first + last) / 2 - 170;
}

// Centre of the white needle in one row of the picture, or -1.
double NeedleCentre(const QImage& Screen, int Top, int Y)
{
    int first = -1, last = -1;
    for (int x = 0; x < 800; ++x)
        if (Rgb(Screen, x, Top + Y) == White) {
            if (first < 0)
                first = x;
            last = x;
        }
    return first < 0 ? -1 : (first + last) / 2.0;
}

// The needle's expected centre at picture row Y for a needle position.
double ExpectedNeedle(int Target, int Y)
{
    const double tip = std::nearbyint(Target * 0.785 + 85);
    return tip + (400 - tip) * (Y - 180) / 370.0;
}

// Reads the digits of a display panel: aqua glyphs become black on white.
std::string ReadDigits(const QImage& Screen, QRect Area, const std::string& Name)
{
    QImage crop(Area.size(), QImage::Format_RGB32);
    for (int y = 0; y < Area.height(); ++y)
        for (int x = 0; x < Area.width(); ++x)
            crop.setPixel(x, y, Rgb(Screen, Area.x() + x, Area.y() + y) == Aqua ? 0 : 0xFFFFFF);
    crop.save(QString::fromStdString(Name + ".png"));
    if (RunToEnd({"tesseract", Name + ".png", Name, "--psm", "7", "-c",
                  "tessedit_char_whitelist=0123456789."}) != 0)
        return "(tesseract failed)";
    std::ifstream text(Name + ".txt");
    std::string digits;
    text >> digits;
    return digits;
}

TEST(RealBinary, ShowsTheNeedleDigitsAndUnitOfEveryRange)
{
    XServer display;
    ASSERT_TRUE(display.Running()) << "no virtual display";
    PulseServer audio;
    ASSERT_TRUE(audio.Start()) << "the private audio server did not start";
    std::map<std::string, QImage> unitLabels;

    for (const RangeCase& c : Cases) {
        SCOPED_TRACE(std::string("range ") + c.Range);
        audio.Feed({"square", "50", std::to_string(c.Amplitude)});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pid_t meter = Spawn({TALVEK_PROGRAM});
        ASSERT_GT(meter, 0);

        // A few cycles after start the needle must stand where the reading
        // puts it.
        QImage screen;
        int top = -1;
        double needle = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            screen = display.Screenshot(std::string("screen-") + c.Range + ".png");
            top = screen.isNull() ? -1 : PictureTop(screen);
            needle = top < 0 ? -1 : NeedleCentre(screen, top, 200);
        } while (std::abs(needle - ExpectedNeedle(c.Target, 200)) > 2 &&
                 std::chrono::steady_clock::now() < deadline);
        Stop(meter);

        ASSERT_GE(top, 0) << "no meter face on the screen";
        EXPECT_NEAR(needle, ExpectedNeedle(c.Target, 200), 2);
        EXPECT_NEAR(NeedleCentre(screen, top, 300), ExpectedNeedle(c.Target, 300), 2);
        // Panel4 inside Panel1 (at 0, 320, with a 2-pixel border), inside
        // its own bevels.
        EXPECT_EQ(
            ReadDigits(screen, QRect(18, top + 342, 345, 114), std::string("digits-") + c.Range),
            c.Digits);
        unitLabels[c.Range] = screen.copy(QRect(442, top + 342, 324, 114));
    }
    EXPECT_NE(unitLabels["100"], unitLabels["200"]);
    EXPECT_NE(unitLabels["200"], unitLabels["500"]);
    EXPECT_NE(unitLabels["100"], unitLabels["500"]);
    for (const char* upper : {"1000", "2000", "5000"})
        EXPECT_EQ(unitLabels["500"], unitLabels[upper]) << upper;
}

} // namespace
