// Noise is no tone: a peak counts only where it stands out from the noise
// around it, and a coil's noise falls steeply over the band.
#include "field/FieldAnalyser.h"
#include "tests/field/SyntheticField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace
{

std::string Listed(const TFieldFigures& Figures)
{
    std::ostringstream out;
    for (const TFieldComponent& c : Figures.Components)
        out << " " << c.FrequencyHz << " Hz " << c.Field << " uT;";
    return out.str();
}

// Pink and brown noise of 5 LSB RMS, alone: no tone and no fundamental;
// under a 50 Hz tone of 40 uT: that tone alone, and the noise still counts
// in the field. (In some 1 block of 200 the noise's low end piles up into
// a bump at 10 to 20 Hz as narrow as a block's main lobe, which a block
// cannot tell from a tone: none of these seeds' blocks has one.)
TEST(FieldNoise, ListsNoToneOfItsOwn)
{
    for (TNoise noise : {TNoise::Pink, TNoise::Brown})
        for (unsigned seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE((noise == TNoise::Pink ? "pink, seed " : "brown, seed ") +
                         std::to_string(seed));
            TFieldAnalyser analyser;
            const TFieldFigures alone =
                analyser.AddBlock(NoisySamples({}, noise, 5, seed), MeterScale, false);
            EXPECT_TRUE(alone.Components.empty()) << Listed(alone);
            EXPECT_FALSE(alone.Fundamental);
            EXPECT_FALSE(alone.Thd);
            const TFieldFigures under = analyser.AddBlock(
                NoisySamples({{50, 40, 0.1 * seed}}, noise, 5, seed), MeterScale, false);
            ASSERT_EQ(under.Components.size(), 1u) << Listed(under);
            EXPECT_NEAR(under.Components[0].FrequencyHz, 50, 0.05);
            EXPECT_NEAR(under.Components[0].Field, 40, 0.4);
            EXPECT_NEAR(under.Field * under.Field, 40 * 40 + alone.Field * alone.Field,
                        0.01 * 40 * 40);
        }
}

} // namespace
