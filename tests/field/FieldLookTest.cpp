#include "field/FieldAnalyser.h"
#include "tests/field/SyntheticField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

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
    // 1 Hz apart, both at once.
    Feed({{49.5, 100}, {50.5, 50}}, 44);
    const std::optional<TFieldLook> both = Analyser.Look(10);
    ASSERT_TRUE(both);
    ASSERT_EQ(both->Figures.Components.size(), 2u);
    EXPECT_NEAR(both->Figures.Components[0].FrequencyHz, 49.5, 0.01);
    EXPECT_NEAR(both->Figures.Components[1].FrequencyHz, 50.5, 0.01);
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
