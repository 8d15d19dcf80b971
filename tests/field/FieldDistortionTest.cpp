// THD from the harmonics' own fits: never from another tone's lobe, and
// none where it cannot be told.
#include "field/FieldAnalyser.h"
#include "tests/field/SyntheticField.h"

#include <gtest/gtest.h>

#include <numbers>
#include <optional>
#include <string>

namespace
{

struct NeighbourCase {
    const char* Name;
    std::vector<TTone> Tones;
    double AtMost; // or none
};

// Tones that are no harmonic of the strongest, and pure tones: at every
// phase a THD of at most AtMost, or none.
TEST(FieldDistortionOfNeighbours, ReadsNoLobeOfAnotherTone)
{
    const NeighbourCase cases[] = {
        {"16.7 Hz beside 60 Hz", {{16.7, 50}, {60, 30}}, 0.02},
        {"16.7 Hz beside 125 Hz", {{16.7, 50}, {125, 20}}, 0.02},
        {"10 Hz alone", {{10, 40}}, 0.01},
        {"12 Hz alone", {{12, 40}}, 0.01},
        {"16.7 Hz alone", {{16.7, 40}}, 0.01},
        {"50 Hz alone", {{50, 100}}, 0.01},
        {"1 kHz alone", {{1000, 40}}, 0.01},
    };
    for (const NeighbourCase& c : cases) {
        for (int step = 0; step < 12; ++step) {
            std::vector<TTone> tones = c.Tones;
            for (std::size_t i = 0; i < tones.size(); ++i)
                tones[i].Phase = step * std::numbers::pi / 6 * (i + 1);
            TFieldAnalyser analyser;
            const TFieldFigures figures = analyser.AddBlock(ToneSamples(tones), MeterScale, false);
            if (figures.Thd) {
                EXPECT_LE(*figures.Thd, c.AtMost) << c.Name << ", phase step " << step;
            }
        }
    }
}

// A fundamental none of whose harmonics lies in the band has no THD: 2 kHz
// in 10 Hz to 3 kHz, 1 kHz in 15 Hz to 1.5 kHz.
TEST(FieldDistortionOfNeighbours, IsNoneWithoutAHarmonicInTheBand)
{
    for (const auto& [hz, high] : {std::pair{2000.0, 3000.0}, std::pair{1000.0, 1500.0}}) {
        TFieldSettings settings;
        settings.BandHighHz = high;
        TFieldAnalyser analyser(settings);
        const TFieldFigures figures = analyser.AddBlock(ToneSamples({{hz, 20}}), MeterScale, false);
        ASSERT_TRUE(figures.Fundamental) << hz;
        EXPECT_FALSE(figures.Thd) << hz << " Hz: " << *figures.Thd;
    }
}

// 50.0 Hz lies 0.1 Hz from 16.7 Hz's third harmonic: ten seconds cannot
// tell a tone there from one beside it (a bin apart), but their fits say
// it is not the harmonic. No THD, not 50 Hz's field over 16.7 Hz's.
TEST(FieldDistortionOfNeighbours, IsNoneWhereATonesPlaceCannotBeTold)
{
    const std::vector<TTone> tones = {{16.7, 100, 0.3}, {50, 60, 1.1}};
    TFieldAnalyser analyser;
    long fed = 0;
    for (int b = 0; b < 44; ++b, fed += BlockSamples)
        analyser.AddBlock(ToneSamples(tones, fed), MeterScale, b > 0);
    const std::optional<TFieldLook> look = analyser.Look(10);
    ASSERT_TRUE(look);
    ASSERT_EQ(look->Figures.Components.size(), 2u);
    EXPECT_NEAR(*look->Figures.Fundamental, 16.7, 1e-3);
    EXPECT_FALSE(look->Figures.Thd) << *look->Figures.Thd;
}

} // namespace
