// Tones close together, each found on what the others leave: two tones two
// bins of a block apart (9 Hz) or more, or 0.2 Hz apart in ten seconds, are
// each listed at every phase, down to 1:20; from 18 Hz apart, where neither
// lies in the other's main lobe, down to 1:100.
#include "field/FieldAnalyser.h"
#include "tests/field/SyntheticField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <string>

namespace
{

// Each tone listed within 0.5 Hz and 3 % of its field, and nothing else.
testing::AssertionResult ListsEach(const std::vector<TFieldComponent>& Listed,
                                   std::vector<TTone> Tones, double WithinHz = 0.5)
{
    std::sort(Tones.begin(), Tones.end(),
              [](const TTone& a, const TTone& b) { return a.Hz < b.Hz; });
    std::ostringstream listed;
    for (const TFieldComponent& c : Listed)
        listed << " " << c.FrequencyHz << " Hz " << c.Field << " uT;";
    if (Listed.size() != Tones.size())
        return testing::AssertionFailure() << Tones.size() << " tones, listed:" << listed.str();
    for (std::size_t i = 0; i < Tones.size(); ++i)
        if (std::abs(Listed[i].FrequencyHz - Tones[i].Hz) > WithinHz ||
            std::abs(Listed[i].Field - Tones[i].Field) > 0.03 * Tones[i].Field)
            return testing::AssertionFailure()
                   << Tones[i].Hz << " Hz " << Tones[i].Field << " uT, listed:" << listed.str();
    return testing::AssertionSuccess();
}

struct PairCase {
    const char* Name;
    TTone First, Second;
};

void PrintTo(const PairCase& c, std::ostream* out)
{
    *out << c.Name;
}

class FieldCloseTones : public testing::TestWithParam<PairCase>
{
};

TEST_P(FieldCloseTones, AreEachListedAtEveryPhase)
{
    const PairCase& c = GetParam();
    for (int step = 0; step < 24; ++step) {
        TTone first = c.First, second = c.Second;
        first.Phase = step * std::numbers::pi / 12;
        second.Phase = 0.5 + step * std::numbers::pi / 6;
        TFieldAnalyser analyser;
        const TFieldFigures figures =
            analyser.AddBlock(ToneSamples({first, second}), MeterScale, false);
        EXPECT_TRUE(ListsEach(figures.Components, {first, second})) << "phase step " << step;
        EXPECT_NEAR(figures.Field, std::hypot(first.Field, second.Field),
                    0.01 * std::hypot(first.Field, second.Field))
            << "phase step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, FieldCloseTones,
    testing::Values(PairCase{"Equal500And515Hz", {500, 20}, {515, 20}},
                    PairCase{"Mains60uTBeside65Hz6uT", {50, 60}, {65, 6}},
                    PairCase{"Kilohertz839And853Hz", {839.25, 30}, {853.5, 15}},
                    PairCase{"NineHertzAboveOneTwentieth", {100, 40}, {109, 2}},
                    PairCase{"NineHertzBelowOneTwentieth", {300, 40}, {291, 2}},
                    PairCase{"RailwayBeside27Hz", {16.7, 50}, {27, 5}},
                    PairCase{"EighteenHertzAboveOneHundredth", {200, 50}, {218, 0.5}},
                    PairCase{"EighteenHertzBelowOneHundredth", {1000, 30}, {982, 0.3}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Mixtures of two to five tones at least 9 Hz apart, each of 1 to 1/20 of
// the strongest's field, at random places and phases (a fixed seed).
TEST(FieldCloseTones, RandomMixturesAreEachListed)
{
    std::mt19937 words(1308);
    const auto uniform = [&] { return words() / 4294967296.0; };
    for (int mixture = 0; mixture < 60; ++mixture) {
        std::vector<TTone> tones;
        const int count = 2 + mixture % 4;
        while (static_cast<int>(tones.size()) < count) {
            const double hz = 20 + 1980 * uniform();
            if (std::any_of(tones.begin(), tones.end(),
                            [&](const TTone& t) { return std::abs(t.Hz - hz) < 9; }))
                continue;
            tones.push_back({hz, 40 * std::pow(20, -uniform()), 2 * std::numbers::pi * uniform()});
        }
        tones[0].Field = 40; // the strongest
        // Within the card's range through the coil: the peaks together
        // below full scale.
        double peak = 0;
        for (const TTone& t : tones)
            peak += std::numbers::sqrt2 * t.Field * t.Hz / 50;
        for (TTone& t : tones)
            t.Field *= std::min(1.0, 2500 / peak);
        TFieldAnalyser analyser;
        const TFieldFigures figures = analyser.AddBlock(ToneSamples(tones), MeterScale, false);
        EXPECT_TRUE(ListsEach(figures.Components, tones)) << "mixture " << mixture;
    }
}

// Ten seconds tell tones 0.2 Hz apart, down to 1:20.
TEST(FieldCloseTones, TenSecondsTellTonesAFifthOfAHertzApart)
{
    for (const auto& [first, second] : {std::pair<TTone, TTone>{{50, 40, 0.3}, {50.2, 2, 1.9}},
                                        {{16.7, 30, 2.2}, {16.5, 1.5, 0.4}}}) {
        TFieldAnalyser analyser;
        long fed = 0;
        for (int b = 0; b < 44; ++b, fed += BlockSamples)
            analyser.AddBlock(ToneSamples({first, second}, fed), MeterScale, b > 0);
        const std::optional<TFieldLook> look = analyser.Look(10);
        ASSERT_TRUE(look);
        EXPECT_TRUE(ListsEach(look->Figures.Components, {first, second}, 0.05))
            << first.Hz << " and " << second.Hz << " Hz";
    }
}

} // namespace
