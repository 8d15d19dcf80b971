// A tone near an edge of the band counts or not by where it lies, not by
// its phase in the block: on the edge and 0.2 Hz inside it always counts,
// 0.2 Hz outside never.
#include "field/FieldAnalyser.h"
#include "tests/field/SyntheticField.h"

#include <gtest/gtest.h>

#include <numbers>
#include <ostream>

namespace
{

struct EdgeCase {
    double Hz;
    double BandLow, BandHigh;
    bool Counts;
};

void PrintTo(const EdgeCase& c, std::ostream* out)
{
    *out << c.Hz << " Hz in " << c.BandLow << "-" << c.BandHigh << " Hz";
}

class FieldBandEdge : public testing::TestWithParam<EdgeCase>
{
};

TEST_P(FieldBandEdge, CountsATonePointTwoHertzInsideAndNeverOneOutside)
{
    const EdgeCase& c = GetParam();
    TFieldSettings settings;
    settings.BandLowHz = c.BandLow;
    settings.BandHighHz = c.BandHigh;
    constexpr double Field = 20; // within the card's range at 3 kHz
    for (int step = 0; step < 24; ++step) {
        const double phase = step * std::numbers::pi / 12;
        SCOPED_TRACE("phase " + std::to_string(step * 15) + " degrees");
        TFieldAnalyser analyser(settings);
        const TFieldFigures figures =
            analyser.AddBlock(ToneSamples({{c.Hz, Field, phase}}), MeterScale, false);
        if (c.Counts) {
            ASSERT_EQ(figures.Components.size(), 1u);
            EXPECT_NEAR(figures.Components[0].Field, Field, 0.03 * Field);
            EXPECT_GT(figures.Field, 0.9 * Field);
        } else {
            EXPECT_TRUE(figures.Components.empty()) << figures.Components[0].FrequencyHz;
            EXPECT_LT(figures.Field, 0.05 * Field);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, FieldBandEdge,
    testing::Values(EdgeCase{9.8, 10, 3000, false}, EdgeCase{10, 10, 3000, true},
                    EdgeCase{10.2, 10, 3000, true}, EdgeCase{14.8, 15, 3000, false},
                    EdgeCase{15, 15, 3000, true}, EdgeCase{15.2, 15, 3000, true},
                    EdgeCase{2999.8, 15, 3000, true}, EdgeCase{3000, 15, 3000, true},
                    EdgeCase{3000.2, 15, 3000, false}));

} // namespace
