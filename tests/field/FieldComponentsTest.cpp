#include "field/FieldAnalyser.h"
#include "field/ReferenceLevels.h"
#include "tests/field/SyntheticField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace
{

TFieldFigures Analyse(const std::vector<TTone>& Tones, const TFieldSettings& Settings = {})
{
    TFieldAnalyser analyser(Settings);
    return analyser.AddBlock(
        ToneSamples(Tones, 0, BlockSamples, Settings.Probe, Settings.ReferenceHz), MeterScale,
        false);
}

// Each of Tones is listed, with its frequency within 0.5 Hz and its field
// within 3 %, and nothing else is.
void ExpectComponents(const TFieldFigures& Figures, const std::vector<TTone>& Tones)
{
    ASSERT_EQ(Figures.Components.size(), Tones.size());
    for (std::size_t i = 0; i < Tones.size(); ++i) {
        EXPECT_NEAR(Figures.Components[i].FrequencyHz, Tones[i].Hz, 0.5) << Tones[i].Hz << " Hz";
        EXPECT_NEAR(Figures.Components[i].Field, Tones[i].Field, 0.03 * Tones[i].Field)
            << Tones[i].Hz << " Hz";
    }
}

struct WeakCase {
    double Hz;     // the weak tone's frequency
    double Strong; // the 50 Hz tone's field
};

void PrintTo(const WeakCase& c, std::ostream* out)
{
    *out << c.Hz << " Hz";
}

class FieldWeakComponent : public testing::TestWithParam<WeakCase>
{
};

// A tone of 1 % of the strongest is listed beside it wherever it lies: by
// the strongest's main lobe, below it, among its harmonics, at the band's
// far end.
TEST_P(FieldWeakComponent, IsListedDownToOnePercent)
{
    const WeakCase& c = GetParam();
    const std::vector<TTone> tones = {{50, c.Strong, 0.3}, {c.Hz, 0.01 * c.Strong, 1.1}};
    const TFieldFigures figures = Analyse(tones);
    if (c.Hz < 50)
        ExpectComponents(figures, {tones[1], tones[0]});
    else
        ExpectComponents(figures, tones);
    EXPECT_NEAR(*figures.Fundamental, 50, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Table, FieldWeakComponent,
                         testing::Values(WeakCase{16.7, 100}, WeakCase{85, 100}, WeakCase{100, 100},
                                         WeakCase{1000, 40}, WeakCase{2950, 40}),
                         [](const auto& info) {
                             return std::to_string(static_cast<int>(info.param.Hz)) + "Hz";
                         });

TEST(FieldComponents, TonesBelowOnePercentAreNotListedButCount)
{
    std::vector<TTone> tones = {{50, 100, 0.4}};
    const double alone = Analyse(tones).Field;
    // Twenty tones of 0.8 %, none a harmonic: 12.8 uT^2 in all.
    for (int i = 0; i < 20; ++i)
        tones.push_back({73.0 + 97 * i, 0.8, 0.5 * i});
    const TFieldFigures figures = Analyse(tones);
    ExpectComponents(figures, {{50, 100}});
    EXPECT_NEAR(figures.Field * figures.Field - alone * alone, 20 * 0.8 * 0.8, 1.0)
        << "the weak tones' field is taken from their bins";
}

TEST(FieldComponents, FundamentalIsTheStrongestWhereverItLies)
{
    EXPECT_NEAR(*Analyse({{16.7, 30}, {50, 40}, {150, 10}}).Fundamental, 50, 0.05);
    EXPECT_NEAR(*Analyse({{16.7, 50}, {50, 40}, {150, 10}}).Fundamental, 16.7, 0.05);
    EXPECT_NEAR(*Analyse({{50, 10}, {1000, 20}}).Fundamental, 1000, 0.05);
    // The strongest field, not the strongest voltage: through a coil the
    // 150 Hz tone gives 2.4 times the 50 Hz tone's voltage.
    EXPECT_NEAR(*Analyse({{50, 10}, {150, 8}}).Fundamental, 50, 0.05);
}

TEST(FieldComponents, NothingWithoutASignal)
{
    TFieldAnalyser analyser;
    for (std::int32_t level : {0, 1000, -32768}) {
        const std::vector<std::int32_t> constant(BlockSamples, level);
        const TFieldFigures figures = analyser.AddBlock(constant, MeterScale, false);
        EXPECT_NEAR(figures.Field, 0, 1e-3) << level;
        EXPECT_TRUE(figures.Components.empty()) << level;
        EXPECT_FALSE(figures.Fundamental) << level;
        EXPECT_FALSE(figures.Thd) << level;
        EXPECT_EQ(figures.ExposurePublic, 0) << level;
    }
}

struct ThdCase {
    const char* Name;
    std::vector<TTone> Tones; // the fundamental first
    double Thd;
};

void PrintTo(const ThdCase& c, std::ostream* out)
{
    *out << c.Name;
}

class FieldDistortion : public testing::TestWithParam<ThdCase>
{
};

// The RMS of the fundamental's harmonics 2 to 40 over it: listed or not,
// within the band; a tone that is no harmonic does not count.
TEST_P(FieldDistortion, IsTheRmsOfTheHarmonicsOverTheFundamental)
{
    const ThdCase& c = GetParam();
    const TFieldFigures figures = Analyse(c.Tones);
    ASSERT_TRUE(figures.Thd);
    EXPECT_NEAR(*figures.Fundamental, c.Tones[0].Hz, 0.05);
    EXPECT_NEAR(*figures.Thd, c.Thd, 0.03 * c.Thd + 0.001);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FieldDistortion,
    testing::Values(ThdCase{"PureTone", {{50, 100}}, 0},
                    ThdCase{"ThirdHarmonic20Percent", {{50, 100}, {150, 20}}, 0.2},
                    ThdCase{"OddHarmonics",
                            {{50, 100}, {150, 10}, {250, 6}, {350, 3}, {1950, 2}},
                            std::sqrt(100 + 36 + 9 + 4) / 100},
                    // Each below the 1 % that lists a tone: still harmonics.
                    ThdCase{"SmallHarmonics",
                            {{50, 100}, {100, 0.8}, {200, 0.8}, {300, 0.8}, {400, 0.8}},
                            0.016},
                    ThdCase{"RailwayHarmonics", {{16.7, 100}, {33.4, 5}, {50.1, 12}}, 0.13},
                    ThdCase{"NoHarmonicAmongTheTones", {{50, 100}, {16.7, 30}, {125, 20}}, 0},
                    // Beyond the band's 3 kHz the 40th harmonic of 100 Hz
                    // does not count.
                    ThdCase{"HarmonicsBeyondTheBand", {{100, 20}, {2900, 2}, {3100, 6}}, 0.1}),
    [](const auto& info) { return std::string(info.param.Name); });

struct ExposureCase {
    const char* Name;
    std::vector<TTone> Tones;
    double Public, Occupational;
};

void PrintTo(const ExposureCase& c, std::ostream* out)
{
    *out << c.Name;
}

class FieldExposure : public testing::TestWithParam<ExposureCase>
{
};

// ICNIRP's rule for several frequencies: the sum of each tone's field
// over its reference level, within 3 %.
TEST_P(FieldExposure, IsTheSumOfTheRatiosToTheLevels)
{
    const ExposureCase& c = GetParam();
    const TFieldFigures figures = Analyse(c.Tones);
    EXPECT_NEAR(figures.ExposurePublic, c.Public, 0.03 * c.Public);
    EXPECT_NEAR(figures.ExposureOccupational, c.Occupational, 0.03 * c.Occupational);
}

// Mains with two dozen harmonics below the listing's share (0.625 % each):
// listed alone, yet each harmonic counts in the exposure.
std::vector<TTone> HarmonicRichMains()
{
    std::vector<TTone> tones = {{50, 80}};
    for (int h = 2; h <= 25; ++h)
        tones.push_back({50.0 * h, 0.5, 0.7 * h});
    return tones;
}

double SumOverLevels(const std::vector<TTone>& Tones, TExposureGroup Group)
{
    double sum = 0;
    for (const TTone& t : Tones)
        sum += t.Field / ReferenceLevel(Group, t.Hz);
    return sum;
}

INSTANTIATE_TEST_SUITE_P(HarmonicRich, FieldExposure,
                         testing::Values(ExposureCase{
                             "MainsWithTwoDozenSmallHarmonics", HarmonicRichMains(),
                             SumOverLevels(HarmonicRichMains(), TExposureGroup::Public),
                             SumOverLevels(HarmonicRichMains(), TExposureGroup::Occupational)}),
                         [](const auto& info) { return std::string(info.param.Name); });

INSTANTIATE_TEST_SUITE_P(Table, FieldExposure,
                         testing::Values(ExposureCase{"Mains100uT", {{50, 100}}, 0.5, 0.1},
                                         ExposureCase{"Railway150uT", {{16.7, 150}}, 0.5, 0.1},
                                         ExposureCase{
                                             "Kilohertz40uT", {{1000, 40}}, 0.5, 40.0 / 300},
                                         ExposureCase{"MainsAndHarmonics",
                                                      {{50, 100}, {150, 20}, {550, 8}},
                                                      0.5 + 0.1 + 8 / (80000.0 / 550),
                                                      0.1 + 0.02 + 8 / (300000.0 / 550)},
                                         ExposureCase{"RailwayAndMains",
                                                      {{16.7, 100}, {50, 100}},
                                                      100 / (5000 / 16.7) + 0.5,
                                                      100 / (25000 / 16.7) + 0.1}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
