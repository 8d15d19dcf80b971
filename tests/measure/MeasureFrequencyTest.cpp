/*
 * Drives the frequency measurement and checks Panel9's caption and the globals it leaves. Some
 * tests call single steps, such as ChooseEdgeDivisor or MeasureHalfPeriod, after setting by hand
 * the globals that these read; others call MeasureFrequency whole, on a series written into
 * AmplitudeSeries or on sines passed through MeasureAmplitude first. A test that bypasses
 * MeasureAmplitude has to set PeakAmplitude itself.
 */
#include "capture/Vzorky.h"
#include "measure/MeasureVariables.h"
#include "support/WindowFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <ostream>
#include <vector>

namespace
{

class Frequency : public testing::Test
{
protected:
    void SetUp() override
    {
        MainWindow();
        std::memset(AmplitudeSeries, 0, sizeof AmplitudeSeries);
        std::memset(SmoothedSeries, 0, sizeof SmoothedSeries);
        // A block without a positive value keeps the last start, so one left by an earlier test
        // could otherwise carry over.
        SeriesStart = 0;
        // No measurement gives this text: finding it afterwards shows that the caption was left
        // alone.
        Form1->Panel9->SetCaption("before");
    }

    // A block whose smoothed series rises after index 2 and falls to zero
    // at index 3 + Positive: both passes measure Positive + 2 samples as
    // half a period once Positive exceeds the first pass's dead zone, and
    // shorter blocks still reach the second pass.
    static void HalfWave(int Positive)
    {
        // The 1 lets the series start at index 1; the -1 brings the smoothed series back to 0 at
        // index 2, from where it rises.
        AmplitudeSeries[1] = 1;
        AmplitudeSeries[2] = -1;
        for (int j = 3; j <= 10001; ++j)
            AmplitudeSeries[j] = j < 3 + Positive ? 800 : -800;
        // Below 900, so the edge divisor is 10.
        PeakAmplitude = 800;
    }
};

struct DivisorCase {
    std::uint16_t Peak;
    double Divisor;
};

class EdgeDivisorBands : public Frequency, public testing::WithParamInterface<DivisorCase>
{
};

TEST_P(EdgeDivisorBands, FollowThePeak)
{
    PeakAmplitude = GetParam().Peak;
    Form1->ChooseEdgeDivisor();
    EXPECT_EQ(EdgeDivisor, GetParam().Divisor) << "peak " << GetParam().Peak;
}

// Both sides of each limit: a peak of 899 still gives 10, 900 gives 5. 32768, the magnitude of the
// most negative sample, has a divisor to itself.
INSTANTIATE_TEST_SUITE_P(EveryLimit, EdgeDivisorBands,
                         testing::Values(DivisorCase{0, 10}, DivisorCase{899, 10},
                                         DivisorCase{900, 5}, DivisorCase{1749, 5},
                                         DivisorCase{1750, 2}, DivisorCase{4499, 2},
                                         DivisorCase{4500, 1}, DivisorCase{8999, 1},
                                         DivisorCase{9000, 0.5}, DivisorCase{17999, 0.5},
                                         DivisorCase{18000, 0.2}, DivisorCase{32767, 0.2},
                                         DivisorCase{32768, 0.1}));

struct LowCase {
    double Divisor;
    // The smallest smoothed value that no longer counts as low at this divisor.
    std::int32_t LowestNotLow;
};

TEST_F(Frequency, LowValuesFollowTheExtendedQuotient)
{
    // 1/0.2 and 1/0.1 in extended precision lie just below 5 and 10.
    const LowCase cases[] = {{10, 1}, {5, 1}, {2, 1}, {1, 2}, {0.5, 3}, {0.2, 5}, {0.1, 10}};
    for (const LowCase& c : cases)
        for (std::int32_t a : {c.LowestNotLow - 1, c.LowestNotLow}) {
            // MeasureHalfPeriod is called alone, so what it works from is set here, afresh for
            // each value.
            EdgeDivisor = c.Divisor;
            SeriesStart = 1;
            EdgeStep = 1;
            EdgeSkip = 5;
            // The series rises from index 1 in any case, so whether an edge is found there depends
            // only on a being low.
            SmoothedSeries[1] = a;
            SmoothedSeries[2] = a + 1;
            SmoothedSeries[3] = a + 2;
            for (int j = 4; j <= 20001; ++j)
                SmoothedSeries[j] = j < 50 ? 1000 : 0;
            Form1->MeasureHalfPeriod();
            const bool edgeAtOne = EdgeBegin == 1;
            EXPECT_EQ(edgeAtOne, a < c.LowestNotLow) << "divisor " << c.Divisor << ", value " << a;
        }
}

struct SmoothingCase {
    std::vector<std::int32_t> Series;
    int Index;
    std::int32_t Smoothed;
};

TEST_F(Frequency, SmoothingCutsTowardsZero)
{
    // With a divisor of 16, 100 then 200 gives 100 + 100 / 16 = 106.25, cut to 106, and a rise
    // from 0 needs 16 to reach 1. A negative value gives 0 at once: 100 then -5 does not decay to
    // 93.
    const SmoothingCase cases[] = {
        {{100, -5}, 2, 0},          {{1, -1, 15}, 3, 0},  {{1, -1, 16}, 3, 1},
        {{32767, 32767}, 2, 32767}, {{100, 200}, 2, 106}, {{1, 0}, 2, 0},
    };
    for (const SmoothingCase& c : cases) {
        std::memset(AmplitudeSeries, 0, sizeof AmplitudeSeries);
        for (size_t i = 0; i < c.Series.size(); ++i)
            AmplitudeSeries[i + 1] = c.Series[i];
        SmoothingDivisor = 16;
        Form1->FindFirstPositive();
        Form1->SmoothSeries();
        EXPECT_EQ(SmoothedSeries[c.Index], c.Smoothed) << "case ending " << c.Series.back();
        for (int j = 1; j <= 20001; ++j)
            ASSERT_TRUE(SmoothedSeries[j] >= 0 && SmoothedSeries[j] <= 32767);
    }
}

struct DistanceCase {
    int Distance;        // half a period in samples, as both passes see it
    const char* Caption; // "before" when the panel keeps its caption
    std::int32_t LastDivisor;
};

void PrintTo(const DistanceCase& c, std::ostream* out)
{
    *out << c.Distance << " samples";
}

class Distances : public Frequency, public testing::WithParamInterface<DistanceCase>
{
};

TEST_P(Distances, GiveTheCaption)
{
    // HalfWave's half period is two samples longer than its positive part, so a distance of 221
    // takes 219 positive samples.
    HalfWave(GetParam().Distance - 2);
    Form1->MeasureFrequency();
    EXPECT_EQ(Form1->Panel9->Caption(), GetParam().Caption);
    EXPECT_EQ(SmoothingDivisor, GetParam().LastDivisor);
    EXPECT_TRUE(Form1->Panel9->Visible());
    EXPECT_LE(EdgeBegin, 19999);
}

// The frequency is 44100 / (2 * distance): 2756 gives just over 8 Hz and is shown, 2757 falls just
// below and leaves the caption alone. Halves go to the even figure, 52.5 to 52 and 73.5 to 74.
// From 220 samples down the divisor is left at 8 and the captions go in tens. At 31 samples the
// caption is 740, above the plain quotient of 711.
INSTANTIATE_TEST_SUITE_P(
    Table, Distances,
    testing::Values(DistanceCase{2757, "before", 16}, DistanceCase{2756, "   8Hz", 16},
                    DistanceCase{420, "  52Hz", 16}, DistanceCase{300, "  74Hz", 16},
                    DistanceCase{221, " 100Hz", 16}, DistanceCase{220, " 100Hz", 8},
                    DistanceCase{42, " 520Hz", 8}, DistanceCase{32, " 690Hz", 8},
                    DistanceCase{31, " 740Hz", 8}, DistanceCase{16, "1430Hz", 8},
                    DistanceCase{15, "f>fmax", 8}));

TEST_F(Frequency, ZerosFromTheStartShowAboveTheLimit)
{
    PeakAmplitude = 0;
    Form1->MeasureFrequency();
    EXPECT_EQ(Form1->Panel9->Caption(), "f>fmax");
    EXPECT_EQ(EdgeBegin, 19999);
    // The two edges end up seven samples apart, which would be 3150 Hz, hence the caption above
    // the limit.
    EXPECT_EQ(EdgeEnd, 20006);
}

TEST_F(Frequency, BlockWithoutPositiveValueKeepsTheStartOfTheLastOne)
{
    AmplitudeSeries[7] = 123;
    // The values from 8 to 99 are negative, so the 123 at index 7 is the first positive one.
    for (int j = 8; j <= 10001; ++j)
        AmplitudeSeries[j] = (j / 100) % 2 ? 500 : -500;
    PeakAmplitude = 500;
    Form1->MeasureFrequency();
    ASSERT_EQ(SeriesStart, 7);
    // These run from 0 down to -299, so no value is positive.
    for (int j = 1; j <= 10001; ++j)
        AmplitudeSeries[j] = -(j % 300);
    Form1->MeasureFrequency();
    EXPECT_EQ(SeriesStart, 7);
    // Index 7 now holds -7, yet the smoothed value there is still the first block's.
    EXPECT_EQ(SmoothedSeries[7], 123);
}

// Sines through the amplitude and the frequency measurement: the method
// reads high frequencies low (it does not correct for its look-ahead).
struct SineCase {
    double Hertz;
    const char* Caption;
};

TEST_F(Frequency, SinesAtSeveralAmplitudesAndPhases)
{
    const SineCase sines[] = {{20, "  20Hz"}, {50, "  50Hz"}, {150, " 150Hz"}, {1000, " 960Hz"}};
    for (const SineCase& sine : sines)
        for (double amplitude : {1000.0, 5000.0, 20000.0, 32767.0})
            for (double phase : {0.0, 1.0, 2.5, 4.0}) {
                // Clears the second channel too, as the loop below writes only the even words.
                std::memset(SampleStore, 0, sizeof SampleStore);
                for (int f = 0; f <= 10000; ++f)
                    SampleStore[2 * f] =
                        static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(
                            amplitude *
                            std::sin(2 * std::numbers::pi * sine.Hertz * f / 44100 + phase))));
                // Has to come first: it fills AmplitudeSeries and PeakAmplitude from the store,
                // and MeasureFrequency works from those.
                Form1->MeasureAmplitude();
                Form1->MeasureFrequency();
                // One caption for all sixteen mixtures of amplitude and phase: the amplitudes fall
                // in different divisor bands, and none may shift the result.
                EXPECT_EQ(Form1->Panel9->Caption(), sine.Caption)
                    << sine.Hertz << " Hz, amplitude " << amplitude << ", phase " << phase;
            }
}

} // namespace
