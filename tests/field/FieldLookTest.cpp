#include "field/FieldAnalyser.h"
#include "tests/field/SyntheticField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <random>

namespace
{

// The meter's blocks one after another, without a gap, of the same tones.
class FieldLook : public testing::Test
{
protected:
    void Feed(const std::vector<TTone>& Tones, int Blocks, bool FollowsFirst = false)
    {
        for (int b = 0; b < Blocks; ++b) {
            Analyser.AddBlock(ToneSamples(Tones, Fed, BlockSamples), MeterScale,
                              b > 0 || FollowsFirst);
            Fed += BlockSamples;
        }
    }
    static double BlockSeconds(int Blocks) { return Blocks * BlockSamples / 44100.0; }

    TFieldAnalyser Analyser;
    long Fed = 0; // samples so far, which the next block follows
};

// 0.7 Hz apart: a block's bins are 4.4 Hz wide, ten seconds' 0.1 Hz.
TEST_F(FieldLook, TenSecondsTellSixteenPointSevenFromSixteen)
{
    const std::vector<TTone> tones = {{16.0, 40, 0.2}, {16.7, 60, 1.3}};
    Feed(tones, 44);
    const std::optional<TFieldLook> look = Analyser.Look(10);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->Blocks, 44u);
    EXPECT_NEAR(look->Seconds, BlockSeconds(44), 1e-9);
    ASSERT_EQ(look->Figures.Components.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(look->Figures.Components[i].FrequencyHz, tones[i].Hz, 0.02);
        EXPECT_NEAR(look->Figures.Components[i].Field, tones[i].Field, 0.03 * tones[i].Field);
    }
    EXPECT_NEAR(*look->Figures.Fundamental, 16.7, 0.02);
    EXPECT_NEAR(look->Figures.Field, std::sqrt(40.0 * 40 + 60 * 60), 0.03 * 72.1);

    // One block sees one tone between them.
    const std::optional<TFieldLook> block = Analyser.Look(0.1);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->Blocks, 1u);
    EXPECT_EQ(block->Figures.Components.size(), 1u);
}

TEST_F(FieldLook, TenSecondsTellFortyNinePointNineFromFiftyPointOne)
{
    for (double hz : {49.9, 50.1}) {
        Feed({{hz, 100}}, 44);
        const std::optional<TFieldLook> look = Analyser.Look(10);
        ASSERT_TRUE(look);
        ASSERT_EQ(look->Figures.Components.size(), 1u) << hz;
        EXPECT_NEAR(look->Figures.Components[0].FrequencyHz, hz, 0.01);
        EXPECT_NEAR(look->Figures.Components[0].Field, 100, 0.5);
    }
    // Both at once, and other lines close enough to make one peak: the
    // window's main lobe is 0.8 Hz wide here. A single tone's fit read
    // 49.9 and 50.1 Hz together as one tone of 50.0 Hz and 100 uT.
    const std::vector<std::vector<TTone>> pairs = {
        {{49.9, 100, 0.2}, {50.1, 100, 2.1}}, {{49.9, 100, 1.0}, {50.1, 30, 0.4}},
        {{50, 100, 0.3}, {50.3, 50, 1.9}},    {{50, 100, 2.5}, {50.4, 10, 0.7}},
        {{50, 100, 0.3}, {50.2, 1.2, 1.9}},   {{49.5, 100, 0.6}, {50.5, 50, 1.3}}};
    for (const std::vector<TTone>& pair : pairs) {
        Feed(pair, 44);
        const std::optional<TFieldLook> both = Analyser.Look(10);
        ASSERT_TRUE(both);
        const std::string name = std::to_string(pair[0].Hz) + " and " + std::to_string(pair[1].Hz);
        ASSERT_EQ(both->Figures.Components.size(), 2u) << name;
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(both->Figures.Components[i].FrequencyHz, pair[i].Hz, 0.01) << name;
            EXPECT_NEAR(both->Figures.Components[i].Field, pair[i].Field, 0.01 * pair[i].Field)
                << name;
        }
        EXPECT_NEAR(both->Figures.Field, std::hypot(pair[0].Field, pair[1].Field),
                    0.01 * std::hypot(pair[0].Field, pair[1].Field))
            << name;
    }
}

// A tone whose frequency or level wanders over the look, as the mains' do,
// is one tone still: its sidebands lie within the look's resolution. (A
// level that changes faster, 5 % at 0.3 Hz, has sidebands of 2.5 % 0.3 Hz
// away, which ten seconds tell apart as the lines they are.)
TEST(FieldLookOfAWanderingTone, IsOneTone)
{
    struct Wander {
        double DriftHz; // over the ten seconds
        double Depth;   // of a sine on its level
        double BeatHz;  // that sine's frequency
    };
    for (const Wander& w : std::vector<Wander>{{0.05, 0, 0}, {0, 0.2, 0.1}, {0.02, 0.05, 0.1}}) {
        TFieldAnalyser analyser;
        std::mt19937 noise(7);
        std::normal_distribution<double> lsb(0, 2);
        double phase = 0;
        for (int b = 0; b < 44; ++b) {
            std::vector<std::int32_t> samples(BlockSamples);
            for (int i = 0; i < BlockSamples; ++i) {
                const double t = (b * BlockSamples + i) / 44100.0;
                phase += 2 * std::numbers::pi * (50 + w.DriftHz * t / 10) / 44100;
                const double field =
                    100 * (1 + w.Depth * std::sin(2 * std::numbers::pi * w.BeatHz * t));
                samples[i] = static_cast<std::int32_t>(std::lround(
                    std::numbers::sqrt2 * field / MeterScale * std::cos(phase) + lsb(noise)));
            }
            analyser.AddBlock(samples, MeterScale, b > 0);
        }
        const std::optional<TFieldLook> look = analyser.Look(10);
        ASSERT_TRUE(look);
        ASSERT_EQ(look->Figures.Components.size(), 1u) << w.DriftHz << " Hz, " << w.Depth;
        EXPECT_NEAR(look->Figures.Components[0].FrequencyHz, 50 + w.DriftHz / 2, 0.01);
        EXPECT_NEAR(look->Figures.Field, 100, 1) << w.DriftHz << " Hz, " << w.Depth;
    }
}

TEST_F(FieldLook, AMissingBlockBreaksTheSpan)
{
    Feed({{50, 100}}, 30);
    EXPECT_EQ(Analyser.Look(10)->Blocks, 30u);
    // A gap of a block's length: the next one begins the span anew.
    Fed += BlockSamples;
    Feed({{50, 100}}, 3);
    const std::optional<TFieldLook> look = Analyser.Look(10);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->Blocks, 3u);
    EXPECT_NEAR(look->Seconds, BlockSeconds(3), 1e-9);
    // Blocks that follow go on with it.
    Feed({{50, 100}}, 2, true);
    EXPECT_EQ(Analyser.Look(10)->Blocks, 5u);
}

TEST_F(FieldLook, TakesTheLastBlocksWithinTheSecondsAsked)
{
    EXPECT_FALSE(Analyser.Look(1)) << "no block yet";
    Feed({{50, 100}}, 50);
    EXPECT_EQ(Analyser.Look(10)->Blocks, 44u) << "10 s hold 44 blocks of 0.2268 s";
    EXPECT_EQ(Analyser.Look(1)->Blocks, 4u);
    EXPECT_EQ(Analyser.Look(0.2)->Blocks, 1u) << "at least the last block";
    EXPECT_NEAR(Analyser.Look(2.5)->Seconds, BlockSeconds(11), 1e-9);
    for (double refused : {0.0, -1.0, 10.01, std::nan("")})
        EXPECT_FALSE(Analyser.Look(refused)) << refused;
}

// The chart's spectrum: bins of 1 / the span from the band's lower edge to
// its upper one, each the field of a tone there.
TEST_F(FieldLook, SpectrumGivesTheFieldOfEachFrequency)
{
    Feed({{16.7, 30}, {50, 100}, {150, 20}}, 44);
    const std::optional<TFieldLook> look = Analyser.Look(10);
    ASSERT_TRUE(look);
    const TFieldSpectrum& spectrum = look->Spectrum;
    EXPECT_GE(spectrum.FirstHz, 10);
    EXPECT_LT(spectrum.FirstHz, 10 + spectrum.StepHz);
    EXPECT_NEAR(spectrum.StepHz, 1 / look->Seconds, 0.002);
    const double lastHz = spectrum.FirstHz + (spectrum.Values.size() - 1) * spectrum.StepHz;
    EXPECT_LE(lastHz, 3000);
    EXPECT_GT(lastHz + spectrum.StepHz, 3000);
    for (const TTone& tone : std::vector<TTone>{{16.7, 30}, {50, 100}, {150, 20}}) {
        const auto at =
            static_cast<std::size_t>(std::lround((tone.Hz - spectrum.FirstHz) / spectrum.StepHz));
        double peak = 0;
        for (std::size_t i = at - 2; i <= at + 2; ++i)
            peak = std::max(peak, spectrum.Values[i]);
        // A bin lies within half a bin of the tone, where the window
        // takes at most 0.83 dB off.
        EXPECT_GE(peak, 0.905 * tone.Field) << tone.Hz << " Hz";
        EXPECT_LE(peak, 1.005 * tone.Field) << tone.Hz << " Hz";
        EXPECT_LT(spectrum.Values[at + 10], 1e-4 * tone.Field) << tone.Hz << " Hz";
    }
}

} // namespace
