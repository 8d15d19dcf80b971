// The weighted peak method against its definition (ICNIRP 2010): the peak
// over time of the sum of each component's field over its reference level,
// shifted by the weighting function's phase, found here by brute force on a
// fine grid; and the flag of a block that reached the card's range.
#include "field/WeightedPeak.h"
#include "field/FieldAnalyser.h"
#include "field/ReferenceLevels.h"
#include "tests/field/SyntheticField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>

namespace
{

constexpr double Pi = std::numbers::pi;
constexpr auto Public = TExposureGroup::Public;
constexpr auto Workers = TExposureGroup::Occupational;

// The weighting function's phase as the guidelines tabulate it: 180
// degrees where the level falls as 1 / f^2, 90 where as 1 / f, 0 where flat.
TEST(FieldWeightingPhase, FollowsTheSlopeOfTheReferenceLevels)
{
    struct Case {
        TExposureGroup Group;
        double Hz, Degrees;
    };
    for (const Case& c :
         {Case{Public, 5, 180}, Case{Public, 8, 180}, Case{Public, 10, 90}, Case{Public, 16.7, 90},
          Case{Public, 25, 90}, Case{Public, 50, 0}, Case{Public, 400, 0}, Case{Public, 401, 90},
          Case{Public, 3000, 90}, Case{Public, 3001, 0}, Case{Workers, 16.7, 90},
          Case{Workers, 300, 0}, Case{Workers, 301, 90}, Case{Workers, 2500, 90}}) {
        EXPECT_NEAR(WeightingPhase(c.Group, c.Hz), c.Degrees * Pi / 180, 1e-12)
            << (c.Group == Public ? "public " : "workers ") << c.Hz << " Hz";
    }
}

struct Mixture {
    std::string Name;
    // Each tone's field (uT RMS) and the phase of the field, in degrees.
    std::vector<TTone> Tones;
    // The weighting phases at the tones, in degrees, for the public.
    std::vector<double> Weighting;
};

void PrintTo(const Mixture& m, std::ostream* out)
{
    *out << m.Name;
}

// The index by its definition, over the block's time: the sum on a grid
// of some 200 points per period of the highest tone.
double Definition(const Mixture& M)
{
    double highest = 0;
    for (const TTone& t : M.Tones)
        highest = std::max(highest, t.Hz);
    const double seconds = BlockSamples / 44100.0;
    const auto points = static_cast<int>(seconds * highest * 200);
    double peak = 0;
    for (int i = 0; i <= points; ++i) {
        const double t = seconds * i / points;
        double sum = 0;
        for (std::size_t k = 0; k < M.Tones.size(); ++k) {
            const TTone& tone = M.Tones[k];
            sum += tone.Field / ReferenceLevel(Public, tone.Hz) *
                   std::cos(2 * Pi * tone.Hz * t + tone.Phase + M.Weighting[k] * Pi / 180);
        }
        peak = std::max(peak, std::abs(sum));
    }
    return peak;
}

class FieldWeightedPeak : public testing::TestWithParam<Mixture>
{
};

// Through the analyser, from a bare coil's block: the index is the
// definition's within 3 %, and never above the summation.
TEST_P(FieldWeightedPeak, IsThePeakOfTheWeightedSum)
{
    const Mixture& m = GetParam();
    // The coil's voltage leads the field by a quarter turn.
    std::vector<TTone> voltages = m.Tones;
    for (TTone& t : voltages)
        t.Phase += Pi / 2;
    TFieldAnalyser analyser;
    const TFieldFigures figures = analyser.AddBlock(ToneSamples(voltages), MeterScale, false);
    ASSERT_EQ(figures.Components.size(), m.Tones.size());
    const double expected = Definition(m);
    EXPECT_NEAR(figures.ExposurePublicWpm, expected, 0.03 * expected);
    EXPECT_LE(figures.ExposurePublicWpm, figures.ExposurePublic * (1 + 1e-12));
    EXPECT_LE(figures.ExposureOccupationalWpm, figures.ExposureOccupational * (1 + 1e-12));
}

std::vector<Mixture> Mixtures()
{
    std::vector<Mixture> mixtures = {
        {"16.7 Hz alone", {{16.7, 150, 0.4}}, {90}},
        {"1 kHz alone", {{1000, 40, 2.0}}, {90}},
        {"16.7 Hz and 50 Hz", {{16.7, 100, 0.3}, {50, 80, 1.9}}, {90, 0}},
        {"1 kHz and 2 kHz", {{1000, 30, 0.0}, {2000, 10, 1.0}}, {90, 90}},
        {"50 Hz and 1 kHz", {{50, 60, 0.0}, {1000, 20, 2.5}}, {0, 90}},
    };
    // Mains with its third harmonic at every twelfth of a turn: a pointed
    // wave (0 degrees) sums to the summation, a flat-topped one (180) less.
    for (int degrees = 0; degrees < 360; degrees += 30)
        mixtures.push_back({"50 Hz and 150 Hz at " + std::to_string(degrees) + " degrees",
                            {{50, 100, 0}, {150, 40, degrees * Pi / 180}},
                            {0, 0}});
    return mixtures;
}

INSTANTIATE_TEST_SUITE_P(Mixtures, FieldWeightedPeak, testing::ValuesIn(Mixtures()));

// 50 Hz of 100 uT with a third harmonic of 40 uT: the summation is 0.7 of
// the public level whatever the phase; the weighted peak 0.7 where the
// peaks meet and some 0.5 where the wave is flat-topped.
TEST(FieldWeightedPeak, TellsAPointedFromAFlatToppedMains)
{
    for (const auto& [degrees, index] : {std::pair{0.0, 0.7}, std::pair{180.0, 0.4965}}) {
        std::vector<TTone> voltages = {{50, 100, Pi / 2}, {150, 40, degrees * Pi / 180 + Pi / 2}};
        TFieldAnalyser analyser;
        const TFieldFigures figures = analyser.AddBlock(ToneSamples(voltages), MeterScale, false);
        EXPECT_NEAR(figures.ExposurePublic, 0.7, 0.01 * 0.7) << degrees;
        EXPECT_NEAR(figures.ExposurePublicWpm, index, 0.01 * index) << degrees;
    }
}

// The grid's own: harmonics in any phase meet their definition closely,
// without a block in between.
TEST(FieldWeightedPeak, FindsThePeakBetweenItsPoints)
{
    for (int degrees = 0; degrees < 360; degrees += 15) {
        const double psi = degrees * Pi / 180;
        const std::vector<TWeightedComponent> components = {
            {50, 0.5, 0.1}, {150, 0.2, psi}, {250, 0.05, 2 * psi}};
        Mixture m{"", {{50, 100, 0.1}, {150, 40, psi}, {250, 10, 2 * psi}}, {0, 0, 0}};
        const double expected = Definition(m);
        EXPECT_NEAR(WeightedPeak(Public, components, BlockSamples / 44100.0), expected,
                    1e-4 * expected)
            << degrees;
    }
}

// A block with a sample at either end of the card's range is overloaded:
// its field and exposure are at least what they read.
TEST(FieldOverrange, IsABlockThatReachedAnEndOfTheRange)
{
    for (const auto& [peak, overrange] : {std::pair{32766, false}, std::pair{32767, true},
                                          std::pair{-32767, false}, std::pair{-32768, true}}) {
        std::vector<std::int32_t> samples = ToneSamples({{50, 100}});
        samples[5000] = peak;
        TFieldAnalyser analyser;
        EXPECT_EQ(analyser.AddBlock(samples, MeterScale, false).Overrange, overrange) << peak;
    }
    // A 1 kHz field of 150 uT is beyond a bare coil's full scale there.
    std::vector<std::int32_t> clipped(BlockSamples);
    for (int i = 0; i < BlockSamples; ++i) {
        const double value = std::numbers::sqrt2 * 150 * 1000 / 50 / MeterScale *
                             std::cos(2 * Pi * 1000 * i / 44100.0);
        clipped[i] = static_cast<std::int32_t>(std::clamp(std::lround(value), -32768L, 32767L));
    }
    TFieldAnalyser analyser;
    const TFieldFigures figures = analyser.AddBlock(clipped, MeterScale, false);
    EXPECT_TRUE(figures.Overrange);
    EXPECT_LT(figures.Field, 150);
}

} // namespace
