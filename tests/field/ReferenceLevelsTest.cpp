#include "field/ReferenceLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace
{

struct LevelCase {
    TExposureGroup Group;
    double Hz;
    double Microtesla;
};

void PrintTo(const LevelCase& c, std::ostream* out)
{
    *out << (c.Group == TExposureGroup::Public ? "public " : "workers ") << c.Hz << " Hz";
}

class FieldReferenceLevel : public testing::TestWithParam<LevelCase>
{
};

// The tables' own figures, at the edges of their pieces and within them.
TEST_P(FieldReferenceLevel, IsTheTablesLevel)
{
    const LevelCase& c = GetParam();
    EXPECT_NEAR(ReferenceLevel(c.Group, c.Hz), c.Microtesla, 1e-9 * c.Microtesla);
}

constexpr auto Public = TExposureGroup::Public;
constexpr auto Workers = TExposureGroup::Occupational;

INSTANTIATE_TEST_SUITE_P(
    Tables, FieldReferenceLevel,
    testing::Values(LevelCase{Public, 1, 40000}, LevelCase{Public, 4, 2500},
                    LevelCase{Public, 8, 625}, LevelCase{Public, 16.7, 5000 / 16.7},
                    LevelCase{Public, 25, 200}, LevelCase{Public, 50, 200},
                    LevelCase{Public, 400, 200}, LevelCase{Public, 1000, 80},
                    LevelCase{Public, 3000, 80000.0 / 3000}, LevelCase{Public, 10000, 27},
                    LevelCase{Workers, 1, 200000}, LevelCase{Workers, 8, 3125},
                    LevelCase{Workers, 16.7, 25000 / 16.7}, LevelCase{Workers, 25, 1000},
                    LevelCase{Workers, 50, 1000}, LevelCase{Workers, 300, 1000},
                    LevelCase{Workers, 1000, 300}, LevelCase{Workers, 3000, 100},
                    LevelCase{Workers, 20000, 100}));

struct EdgeCase {
    TExposureGroup Group;
    double Hz;
    double Gap; // how far the piece above may lie from the one below, relative
};

void PrintTo(const EdgeCase& c, std::ostream* out)
{
    *out << (c.Group == TExposureGroup::Public ? "public " : "workers ") << c.Hz << " Hz";
}

class FieldReferenceEdge : public testing::TestWithParam<EdgeCase>
{
};

// Just below and just above each edge the pieces give the same level: no
// step where a tone crosses from one to the next. The one step is the
// tables' own: 27 uT for the 26.7 of 80/3000 mT.
TEST_P(FieldReferenceEdge, PiecesJoinUp)
{
    const EdgeCase& c = GetParam();
    const double below = ReferenceLevel(c.Group, c.Hz * (1 - 1e-9));
    const double above = ReferenceLevel(c.Group, c.Hz * (1 + 1e-9));
    EXPECT_NEAR(above / below, 1 + c.Gap, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Edges, FieldReferenceEdge,
                         testing::Values(EdgeCase{Public, 8, 0}, EdgeCase{Public, 25, 0},
                                         EdgeCase{Public, 400, 0},
                                         EdgeCase{Public, 3000, 27 / (80000.0 / 3000) - 1},
                                         EdgeCase{Workers, 8, 0}, EdgeCase{Workers, 25, 0},
                                         EdgeCase{Workers, 300, 0}, EdgeCase{Workers, 3000, 0}));

} // namespace
