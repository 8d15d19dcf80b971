#include "app/TALVEK1p.h"
#include "capture/Vzorky.h"
#include "field/FieldAnalyser.h"
#include "measure/MeasureVariables.h"
#include "tests/field/SyntheticField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>

namespace
{

// Each tone is tried at these phases: a block holds a part cycle of it at
// its ends, and what that adds to its RMS depends on the phase.
constexpr int Phases = 12;

double PhaseNumber(int p)
{
    return 2 * std::numbers::pi * p / Phases + 0.1;
}

TFieldFigures Analyse(const std::vector<TTone>& Tones, const TFieldSettings& Settings = {})
{
    TFieldAnalyser analyser(Settings);
    return analyser.AddBlock(
        ToneSamples(Tones, 0, BlockSamples, Settings.Probe, Settings.ReferenceHz), MeterScale,
        false);
}

struct ToneCase {
    double Hz;
};

void PrintTo(const ToneCase& c, std::ostream* out)
{
    *out << c.Hz << " Hz";
}

class FieldOfATone : public testing::TestWithParam<ToneCase>
{
};

// 15 Hz to 2.5 kHz within 0.5 % at every phase, however much of a part
// cycle the block's ends hold: a steady tone reads steady. The tone is
// listed with its frequency within 0.5 Hz and its field within 3 %, and
// nothing else is.
TEST_P(FieldOfATone, IsItsFieldWhateverItsFrequency)
{
    const ToneCase& c = GetParam();
    for (int p = 0; p < Phases; ++p) {
        const TFieldFigures figures = Analyse({{c.Hz, 20, PhaseNumber(p)}});
        EXPECT_NEAR(figures.Field, 20, 20 * 0.005) << "phase " << p;
        ASSERT_EQ(figures.Components.size(), 1u) << "phase " << p;
        EXPECT_NEAR(figures.Components[0].FrequencyHz, c.Hz, 0.5) << "phase " << p;
        EXPECT_NEAR(figures.Components[0].Field, 20, 20 * 0.03) << "phase " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FieldOfATone,
                         testing::Values(ToneCase{15}, ToneCase{16.7}, ToneCase{20}, ToneCase{30},
                                         ToneCase{40}, ToneCase{41.9}, ToneCase{50}, ToneCase{60},
                                         ToneCase{150}, ToneCase{333.3}, ToneCase{1000},
                                         ToneCase{1500}, ToneCase{2000}, ToneCase{2500}),
                         [](const auto& info) {
                             std::string name = std::to_string(info.param.Hz);
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name.substr(0, name.find('_') + 2) + "Hz";
                         });

TEST(FieldOfTones, EqualFieldsReadEqualWithin1PercentAtAnyFrequency)
{
    for (int p = 0; p < Phases; ++p) {
        double lowest = 1e9, highest = 0;
        for (double hz : {16.7, 50.0, 150.0, 1000.0, 2000.0}) {
            const double field = Analyse({{hz, 20, PhaseNumber(p)}}).Field;
            lowest = std::min(lowest, field);
            highest = std::max(highest, field);
        }
        EXPECT_LE(highest / lowest, 1.01) << "phase " << p;
    }
}

struct MixtureCase {
    const char* Name;
    std::vector<TTone> Tones;
    double Tolerance;
    TProbe Probe = TProbe::Coil;
};

void PrintTo(const MixtureCase& c, std::ostream* out)
{
    *out << c.Name;
}

class FieldOfAMixture : public testing::TestWithParam<MixtureCase>
{
};

// The field of tones together is the root of the sum of their squares,
// whatever their phases.
TEST_P(FieldOfAMixture, IsTheRootOfTheSumOfSquares)
{
    const MixtureCase& c = GetParam();
    double squares = 0;
    for (const TTone& tone : c.Tones)
        squares += tone.Field * tone.Field;
    for (int p = 0; p < Phases; ++p) {
        std::vector<TTone> tones = c.Tones;
        for (std::size_t i = 0; i < tones.size(); ++i)
            tones[i].Phase = PhaseNumber(p) * (i + 1);
        TFieldSettings settings;
        settings.Probe = c.Probe;
        EXPECT_NEAR(Analyse(tones, settings).Field, std::sqrt(squares),
                    std::sqrt(squares) * c.Tolerance)
            << "phase " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FieldOfAMixture,
    testing::Values(
        MixtureCase{"MainsWithA20PercentThirdHarmonic", {{50, 100}, {150, 20}}, 0.01},
        MixtureCase{"FiveFrequenciesOfEqualField",
                    {{16.7, 20}, {50, 20}, {150, 20}, {1000, 20}, {2000, 20}},
                    0.01},
        MixtureCase{"RailwayAndMains", {{16.7, 60}, {50, 40}}, 0.01},
        // 2.3 bins of a block apart, within one main lobe: one tone's fit
        // read them 5 % low.
        MixtureCase{"TwoMainsFrequenciesInOneLobe", {{50, 100}, {60, 50}}, 0.01},
        // Each read exactly, the two together read 59.8 uT over the block.
        MixtureCase{"MainsBeside64Hz", {{50, 60}, {64, 8}}, 0.01},
        MixtureCase{
            "OddHarmonicsOfMains", {{50, 80}, {150, 16}, {250, 8}, {350, 4}, {450, 2}}, 0.01},
        MixtureCase{"HighTones", {{1000, 10}, {2000, 5}, {2500, 5}}, 0.01},
        MixtureCase{
            "FlatProbe", {{20, 300}, {50, 100}, {400, 200}, {2900, 300}}, 0.01, TProbe::Flat}),
    [](const auto& info) { return std::string(info.param.Name); });

// Outside the band a tone does not count, and its main lobe, which
// reaches into the band, does not either.
TEST(FieldBand, TonesOutsideTheBandDoNotCount)
{
    const TFieldFigures below = Analyse({{5, 300}, {60, 10}});
    EXPECT_NEAR(below.Field, 10, 0.1);
    ASSERT_EQ(below.Components.size(), 1u);
    EXPECT_NEAR(below.Components[0].FrequencyHz, 60, 0.05);

    // Only the sidelobes of a tone above the band lie within it.
    const TFieldFigures above = Analyse({{4000, 5}});
    EXPECT_LT(above.Field, 0.01);
    EXPECT_TRUE(above.Components.empty());
    EXPECT_FALSE(above.Fundamental);

    TFieldSettings narrow;
    narrow.BandLowHz = 100;
    narrow.BandHighHz = 1000;
    const TFieldFigures within = Analyse({{50, 100}, {150, 20}, {1500, 5}}, narrow);
    EXPECT_NEAR(within.Field, 20, 0.2);
    ASSERT_EQ(within.Components.size(), 1u);
    EXPECT_NEAR(within.Components[0].FrequencyHz, 150, 0.05);

    TFieldSettings wide;
    wide.BandLowHz = 1;
    wide.BandHighHz = 20000;
    wide.Probe = TProbe::Flat;
    const std::vector<TTone> high = {{50, 100}, {5000, 100}, {15000, 100}};
    EXPECT_NEAR(Analyse(high, wide).Field, 100 * std::sqrt(3.0), 3);
    EXPECT_NEAR(Analyse(high, TFieldSettings{50, TProbe::Flat}).Field, 100, 1);
}

// A tone on an edge is within the band at every phase.
TEST(FieldBand, ToneOnAnEdgeCounts)
{
    TFieldSettings band;
    band.BandLowHz = 40;
    band.BandHighHz = 2000;
    for (double hz : {40.0, 2000.0})
        for (int p = 0; p < Phases; ++p) {
            const TFieldFigures figures = Analyse({{hz, 20, PhaseNumber(p)}}, band);
            EXPECT_NEAR(figures.Field, 20, 0.2) << hz << " Hz, phase " << p;
            EXPECT_EQ(figures.Components.size(), 1u) << hz << " Hz, phase " << p;
        }
}

TEST(FieldBand, WeightIsTheCoilsLawWithinTheEdges)
{
    const TFieldSettings coil;
    const TFieldSettings flat{50, TProbe::Flat};
    const TFieldSettings sixty{60, TProbe::Coil};
    EXPECT_DOUBLE_EQ(FieldWeight(coil, 50), 1);
    EXPECT_DOUBLE_EQ(FieldWeight(coil, 16.7), 50 / 16.7);
    EXPECT_DOUBLE_EQ(FieldWeight(coil, 150), 1.0 / 3);
    EXPECT_DOUBLE_EQ(FieldWeight(sixty, 180), 1.0 / 3);
    EXPECT_DOUBLE_EQ(FieldWeight(flat, 16.7), 1);
    EXPECT_DOUBLE_EQ(FieldWeight(flat, 2000), 1);
    EXPECT_TRUE(InBand(coil, 10));
    EXPECT_TRUE(InBand(coil, 3000));
    EXPECT_FALSE(InBand(coil, std::nextafter(10.0, 0.0)));
    EXPECT_FALSE(InBand(coil, std::nextafter(3000.0, 4000.0)));
}

// The field takes the reading's scale: a tone at the reference frequency
// gives the reading, a tone elsewhere the reading times its weight. The
// reading is the block's RMS, whose part cycle at the ends moves it with
// the phase (by up to 2 % at 16.7 Hz); the field is the tone's steady RMS,
// which the reading's squares give on average over phases spread evenly
// over a turn. Taken from the meter's own MeasureAmplitude, at every
// calibration.
class FieldAndReading : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (Form1 == nullptr)
            Application->CreateForm(Form1);
    }
    void TearDown() override { CalibrationFactor = 1.0; }

    // The field of the block that MeasureAmplitude took, and its reading.
    static std::pair<double, double> Measure(const std::vector<std::int32_t>& First,
                                             const TFieldSettings& Settings)
    {
        for (int f = 0; f < BlockSamples; ++f) {
            SampleStore[2 * f] = static_cast<std::uint16_t>(First[f]);
            if (f + 1 < BlockSamples)
                SampleStore[2 * f + 1] = 0x1234; // the second channel counts for nothing
        }
        Form1->MeasureAmplitude();
        TFieldAnalyser analyser(Settings);
        const double scale =
            ReadingScale(FieldScale * CalibrationFactor, BlockSamples, SeriesLength);
        const double field =
            analyser.AddBlock({AmplitudeSeries + 1, BlockSamples}, scale, false).Field;
        return {field, Reading};
    }

    // The tone at every phase: each field within 0.3 % of their mean, and
    // the root of the readings' mean square, times Weight, within 0.3 % of
    // it.
    static void ExpectSteadyAndTheReadings(const TTone& Tone, TProbe Probe, double Weight,
                                           const TFieldSettings& Settings)
    {
        std::vector<double> fields;
        double fieldSum = 0, readingSquares = 0;
        for (int p = 0; p < Phases; ++p) {
            const auto [field, reading] =
                Measure(ToneSamples({{Tone.Hz, Tone.Field, PhaseNumber(p)}}, 0, BlockSamples, Probe,
                                    Settings.ReferenceHz),
                        Settings);
            fields.push_back(field);
            fieldSum += field;
            readingSquares += reading * reading;
        }
        const double mean = fieldSum / Phases;
        for (int p = 0; p < Phases; ++p)
            EXPECT_NEAR(fields[p], mean, 0.003 * mean) << "phase " << p;
        EXPECT_NEAR(std::sqrt(readingSquares / Phases) * Weight, mean, 0.003 * mean);
    }
};

TEST_F(FieldAndReading, AToneAtTheReferenceFrequencyGivesTheReading)
{
    for (double reference : {50.0, 60.0, 16.7})
        for (double calibration : {0.5, 1.0, 1.5}) {
            SCOPED_TRACE(std::to_string(reference) + " Hz, calibration " +
                         std::to_string(calibration));
            CalibrationFactor = calibration;
            TFieldSettings settings;
            settings.ReferenceHz = reference;
            ExpectSteadyAndTheReadings({reference, 150}, TProbe::Coil, 1, settings);
        }
}

TEST_F(FieldAndReading, AToneElsewhereGivesTheReadingTimesItsWeight)
{
    for (TProbe probe : {TProbe::Coil, TProbe::Flat})
        for (double hz : {16.7, 150.0, 1000.0, 2500.0}) {
            SCOPED_TRACE(std::to_string(hz) + " Hz");
            TFieldSettings settings;
            settings.Probe = probe;
            ExpectSteadyAndTheReadings({hz, 10}, probe, probe == TProbe::Coil ? 50 / hz : 1,
                                       settings);
        }
}

} // namespace
