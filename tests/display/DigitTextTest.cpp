/*
 * Checks how numbers become display text and how values and needle positions are rounded. A table
 * of value, width and decimals feeds one parameterised test of ConvertFixed, and plain tests cover
 * the locale and the rounding helpers. The two roundings differ on halves: ConvertFixed takes them
 * away from zero, RoundHalfEven to the even neighbour.
 */
#include "display/DigitText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ostream>

namespace
{

struct FixedCase {
    long double Value;
    int Width, Decimals;
    const char* Text;
};

void PrintTo(const FixedCase& c, std::ostream* out)
{
    *out << static_cast<double>(c.Value) << " width " << c.Width << " decimals " << c.Decimals;
}

class ConvertFixedText : public testing::TestWithParam<FixedCase>
{
};

TEST_P(ConvertFixedText, RoundsTheLastDigitHalfAwayFromZeroAndPadsInFront)
{
    const FixedCase& c = GetParam();
    EXPECT_EQ(ConvertFixed(c.Value, c.Width, c.Decimals), c.Text);
}

// Width is a minimum: 12345 at width 3 and 9.996, which carries to 10.00, come out longer and
// uncut. A value that rounds to zero loses its minus sign.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertFixedText,
    testing::Values(FixedCase{0, 4, 0, "   0"}, FixedCase{72.5L, 4, 0, "  73"},
                    FixedCase{73.5L, 4, 0, "  74"}, FixedCase{72.49L, 4, 0, "  72"},
                    FixedCase{100, 4, 0, " 100"}, FixedCase{-2.5L, 4, 0, "  -3"},
                    FixedCase{0.125L, 1, 2, "0.13"}, FixedCase{0.35L, 1, 3, "0.350"},
                    FixedCase{0.5L, 1, 3, "0.500"}, FixedCase{1.23L, 4, 2, "1.23"},
                    FixedCase{9.996L, 4, 2, "10.00"}, FixedCase{12345, 3, 0, "12345"},
                    FixedCase{-0.001L, 1, 0, "0"}));

#ifdef _WIN32
constexpr const char* CzechLocale = "Czech_Czechia.1250";
#else
constexpr const char* CzechLocale = "cs_CZ.UTF-8";
#endif

TEST(ConvertFixedLocale, KeepsAFullStopUnderACzechLocale)
{
    ASSERT_NE(std::setlocale(LC_ALL, CzechLocale), nullptr) << "Czech locale not installed";
    EXPECT_EQ(ConvertFixed(0.35L, 1, 3), "0.350");
    EXPECT_EQ(ConvertFixed(4.23L, 4, 2), "4.23");
    // The locale belongs to the whole process, so later tests would inherit the Czech one.
    std::setlocale(LC_ALL, "C");
}

TEST(Rounding, HalvesGoToTheEvenNeighbour)
{
    EXPECT_EQ(RoundHalfEven(100.5L), 100);
    EXPECT_EQ(RoundHalfEven(101.5L), 102);
    EXPECT_EQ(RoundHalfEven(-0.5L), 0);
    EXPECT_EQ(RoundToHundredths(72.499L), 72.5L);
    EXPECT_EQ(RoundToHundredths(1.2345L), 1.23L);
    EXPECT_EQ(NeedlePosition(-5, 8), 40);
}

} // namespace
