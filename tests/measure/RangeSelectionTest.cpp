/*
 * Pairs readings with the display range RangeOf must choose for them and compares the two in one
 * parameterized test, so that each pair passes or fails by itself.
 */
#include "measure/RangeSelection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace
{

struct RangeCase {
    double Reading;
    TDisplayRange Range;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in RangeCase's namespace.
void PrintTo(const RangeCase& c, std::ostream* out)
{
    *out << "reading " << c.Reading;
}

class RangeSelection : public testing::TestWithParam<RangeCase>
{
};

TEST_P(RangeSelection, PicksTheRangeWhoseFullScaleTheReadingLiesBelow)
{
    EXPECT_EQ(RangeOf(GetParam().Reading), GetParam().Range) << GetParam().Reading;
}

// A reading equal to a full scale belongs to the next range up: 100 gives Range200, while
// std::nextafter(100.0, 0.0), the largest double below 100, still gives Range100.
INSTANTIATE_TEST_SUITE_P(Limits, RangeSelection,
                         testing::Values(RangeCase{0, Range100}, RangeCase{86.076, Range100},
                                         RangeCase{std::nextafter(100.0, 0.0), Range100},
                                         RangeCase{100, Range200}, RangeCase{199.999, Range200},
                                         RangeCase{200, Range500}, RangeCase{499.99, Range500},
                                         RangeCase{500, Range1000}, RangeCase{999.99, Range1000},
                                         RangeCase{1000, Range2000},
                                         RangeCase{std::nextafter(2000.0, 0.0), Range2000},
                                         RangeCase{2000, Range5000},
                                         RangeCase{4230.81, Range5000}));

} // namespace
