/*
 * Checks how Form1->MeasureAmplitude turns the block in SampleStore into PeakAmplitude,
 * AmplitudeSeries and Reading. All of these are globals, so each test fills the whole store and
 * sets CalibrationFactor, where it is not to be 1.0, before it calls the measurement. The expected
 * reading is the root of the first channel's sum of squares over 20001, times 0.1217268 and the
 * factor.
 */
#include "app/TALVEK1p.h"
#include "capture/Vzorky.h"
#include "measure/MeasureVariables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>

namespace
{

// Fills the first-channel words (0, 2, ..., 20000) and the second-channel
// words (1, 3, ..., 19999) of the block.
void FillBlock(const std::function<std::uint16_t(int)>& First, std::uint16_t Second)
{
    std::memset(SampleStore, 0, sizeof SampleStore);
    // Word 20000 is the first channel of frame 10000, without a second-channel partner: First is
    // asked for 10001 values, Second is used 10000 times.
    for (int w = 0; w <= 20000; ++w)
        SampleStore[w] = w % 2 == 0 ? First(w / 2) : Second;
}

class Amplitude : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Each suite on this fixture comes through here; a later one finds the form already made
        // and shares it.
        if (Form1 == nullptr)
            Application->CreateForm(Form1);
    }
    // Some tests leave 0.5 or 1.5 in this global.
    void SetUp() override { CalibrationFactor = 1.0; }
};

struct BlockCase {
    const char* Name;
    std::function<std::uint16_t(int)> First;
    std::uint16_t Second;
    double Factor;
    // Unsigned, since the magnitude of -32768 does not fit a signed 16-bit value.
    std::uint16_t Peak;
    double Reading;
};

void PrintTo(const BlockCase& c, std::ostream* out)
{
    *out << c.Name;
}

class AmplitudeOfBlock : public Amplitude, public testing::WithParamInterface<BlockCase>
{
};

TEST_P(AmplitudeOfBlock, GivesPeakAndReading)
{
    const BlockCase& c = GetParam();
    FillBlock(c.First, c.Second);
    CalibrationFactor = c.Factor;
    Form1->MeasureAmplitude();
    EXPECT_EQ(PeakAmplitude, c.Peak);
    // Relative for large readings, but still 1e-9 where the expected reading is 0.
    EXPECT_NEAR(Reading, c.Reading, 1e-9 * (1 + c.Reading));
    EXPECT_EQ(FieldScale, 0.1217268);
    for (int k = 10002; k <= SeriesLength; ++k)
        ASSERT_EQ(AmplitudeSeries[k], 0) << "value " << k;
}

// A constant c has 10001 * c * c as its sum of squares, so the reading is c * Full: 86.076 for
// 1000.
const double Full = std::sqrt(10001.0 / 20001.0) * 0.1217268; // reading per unit of constant input

// 0xFFFF is -1 and must give a peak of 1, not 65535. The last row puts its only value in the
// block's last word and expects 32768 / sqrt(20001) * 0.1217268, about 28.2; a loop ending one
// frame early would read 0.
const BlockCase BlockCases[] = {
    {"Silent", [](int) { return 0; }, 0, 1.0, 0, 0.0},
    {"OnlySecondChannel", [](int) { return 0; }, 0x7FFF, 1.0, 0, 0.0},
    {"ThousandOnFirstChannel", [](int) { return 1000; }, 0x7FFF, 1.0, 1000, 1000 * Full},
    {"ThousandAtLowestFactor", [](int) { return 1000; }, 0, 0.5, 1000, 500 * Full},
    {"MinusOneEverywhere", [](int) { return 0xFFFF; }, 0, 1.0, 1, Full},
    {"FullNegative", [](int) { return 0x8000; }, 0, 1.0, 32768, 32768 * Full},
    {"FullPositive", [](int) { return 0x7FFF; }, 0, 1.0, 32767, 32767 * Full},
    {"LargestAtHighestFactor", [](int) { return 0x8000; }, 0, 1.5, 32768, 1.5 * 32768 * Full},
    {"OneNegativePeakAtTheHalfFrame", [](int f) { return f == 10000 ? 0x8000 : 0; }, 0, 1.0, 32768,
     std::sqrt(32768.0 * 32768.0 / 20001.0) * 0.1217268},
};

INSTANTIATE_TEST_SUITE_P(Table, AmplitudeOfBlock, testing::ValuesIn(BlockCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Amplitude, KnownFiguresOfTheInstrument)
{
    FillBlock([](int) { return 1000; }, 0);
    Form1->MeasureAmplitude();
    EXPECT_NEAR(Reading, 86.076, 5e-4);
    FillBlock([](int) { return 0x8000; }, 0);
    CalibrationFactor = 1.5;
    Form1->MeasureAmplitude();
    EXPECT_NEAR(Reading, 4230.81, 5e-3);
}

TEST_F(Amplitude, ReadsEveryFirstChannelWordAsSignedInOrder)
{
    // The ramp passes 32767 at frame 8967 and wraps to negative values, ending at 40000 - 65536 =
    // -25536. A second-channel word read by mistake would show as 0x1111.
    FillBlock([](int f) { return static_cast<std::uint16_t>(f * 7 - 30000); }, 0x1111);
    Form1->MeasureAmplitude();
    for (int k = 1; k <= 10001; ++k) {
        std::int32_t expected =
            static_cast<std::int16_t>(static_cast<std::uint16_t>((k - 1) * 7 - 30000));
        ASSERT_EQ(AmplitudeSeries[k], expected) << "value " << k;
    }
    EXPECT_EQ(AmplitudeSeries[1], -30000);
    EXPECT_EQ(AmplitudeSeries[10001], 40000 - 65536);
}

TEST_F(Amplitude, SumOfSquaresIsExactAndRootFormedBeforeScaling)
{
    // A ramp over the whole range: the exact sum of squares, rounded once.
    FillBlock([](int f) { return static_cast<std::uint16_t>(f * 6 - 30000); }, 0);
    Form1->MeasureAmplitude();
    // The squares add up to some 3e12, well below 2^53, so the sum is exact even where long double
    // is no wider than double.
    long double sum = 0;
    for (int f = 0; f <= 10000; ++f) {
        long double v = static_cast<std::int16_t>(static_cast<std::uint16_t>(f * 6 - 30000));
        sum += v * v;
    }
    long double expected = std::sqrt(sum / 20001) * (0.1217268L * 1.0L);
    // Allows four units in the last place, far tighter than the table's tolerance.
    EXPECT_DOUBLE_EQ(Reading, static_cast<double>(expected));
}

} // namespace
