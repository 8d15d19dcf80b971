// The reference of the real-audio tests: what it takes as a block the
// server delivered, and what it must never take (a gap of the recorder's own
// making above all).
#include "support/BlockInDrain.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace
{

// The feeder's ramps, frames First to Last (excluded).
std::string Ramps(std::int64_t First, std::int64_t Last)
{
    std::string bytes;
    for (std::int64_t f = First; f < Last; ++f) {
        const std::uint16_t words[2] = {std::uint16_t(f), std::uint16_t(3 * f + 12345)};
        bytes.append(reinterpret_cast<const char*>(words), sizeof words);
    }
    return bytes;
}

// A block of 10000 frames and a half from the drain's frame 30000 on, with
// Missing frames left out after its frame 4000 (negative: that many frames
// of its own put in there).
std::string BlockFrom(const std::string& Drained, std::int64_t Missing)
{
    std::string block = Drained.substr(4 * 30000, 4 * 4000);
    if (Missing >= 0)
        block += Drained.substr(4 * (34000 + Missing));
    else
        block += Ramps(60000, 60000 - Missing) + Drained.substr(4 * 34000);
    block.resize(40002);
    return block;
}

struct Case {
    const char* Name;
    std::int64_t Missing;
    bool LateCycles;
    std::optional<std::int64_t> Skipped; // nothing: not taken
};

void PrintTo(const Case& C, std::ostream* Out)
{
    *Out << C.Name;
}

class PlaceInDrainTest : public testing::TestWithParam<Case>
{
};

TEST_P(PlaceInDrainTest, TakesOnlyARunOfTheDrainButForOneGraphCycle)
{
    const std::string drained = Ramps(0, 50000);
    const auto place =
        PlaceInDrain(BlockFrom(drained, GetParam().Missing), drained, 30003, GetParam().LateCycles);
    ASSERT_EQ(place.has_value(), GetParam().Skipped.has_value());
    if (place) {
        EXPECT_EQ(place->Start, 30000);
        EXPECT_EQ(place->Skipped, *GetParam().Skipped);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, PlaceInDrainTest,
    testing::Values(Case{"Unbroken", 0, true, 0}, Case{"UnbrokenOnPulseAudio", 0, false, 0},
                    Case{"OneQuantumToTheDrainOnly", 256, true, 256},
                    Case{"TwoQuantaToTheDrainOnly", 512, true, 512},
                    Case{"OneQuantumToTheBlockOnly", -256, true, -256},
                    Case{"AQuantumWhereNoCycleRunsLate", 256, false, std::nullopt},
                    Case{"APieceOfTheRecordersOwn", 441, true, std::nullopt},
                    Case{"AFrameOfItsOwn", -1, true, std::nullopt},
                    Case{"MoreThanACycle", 2304, true, std::nullopt}),
    [](const testing::TestParamInfo<Case>& Info) { return Info.param.Name; });

TEST(PlaceInDrain, NeverTakesTwoCyclesOrAStaleOrShiftedBlock)
{
    const std::string drained = Ramps(0, 50000);
    // Two late cycles in one block.
    std::string twice = drained.substr(4 * 30000, 4 * 3000) + drained.substr(4 * 33256, 4 * 3000) +
                        drained.substr(4 * 36512);
    twice.resize(40002);
    EXPECT_FALSE(PlaceInDrain(twice, drained, 30003, true));
    // Older than the drain's last Recent frames.
    EXPECT_FALSE(PlaceInDrain(BlockFrom(drained, 0), drained, 19999, true));
    // Not yet written to its end.
    EXPECT_FALSE(PlaceInDrain(BlockFrom(drained, 0), drained.substr(0, 4 * 39000), 30003, true));
    // Channels swapped: the block begins half a frame on.
    const std::string shifted = drained.substr(4 * 30000 + 2, 40002);
    EXPECT_FALSE(PlaceInDrain(shifted, drained, 30003, true));
}

} // namespace
