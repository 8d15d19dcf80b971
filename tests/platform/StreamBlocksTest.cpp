// Blocks cut from a running stream of numbered frames: a block that starts
// within the continuity window of the previous block's end continues the
// stream exactly where that block ended; a later one, or one after an
// unfinished block, begins with what arrives after its start.
#include "platform/StreamBlocks.h"
#include "capture/Vzorky.h"
#include "platform/WaveWait.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using Clock = StreamBlocks::Clock;

constexpr int PieceFrames = 441; // 10 ms, the size a device hands over

// Frames whose first channel counts them and whose second holds the
// count's complement, handed over piece by piece at real-time pace.
struct FrameSource {
    explicit FrameSource(StreamBlocks& Blocks) : Blocks(Blocks) {}
    void DeliverPieces(int Pieces)
    {
        for (; Pieces > 0; --Pieces) {
            std::vector<std::uint16_t> words;
            for (int f = 0; f < PieceFrames; ++f, ++NextFrame) {
                words.push_back(NextFrame);
                words.push_back(static_cast<std::uint16_t>(~NextFrame));
            }
            Blocks.Arrive(reinterpret_cast<const char*>(words.data()), 2 * words.size(), Now);
            Now += 10ms;
        }
    }
    StreamBlocks& Blocks;
    std::uint16_t NextFrame = 0;
    Clock::time_point Now = Clock::time_point() + 1h;
};

struct Block {
    Block()
    {
        Header.lpData = Data.data();
        Header.dwBufferLength = BlockBytes;
        Header.dwFlags = WHDR_PREPARED | WHDR_INQUEUE;
    }
    bool Done() const { return (Header.dwFlags & WHDR_DONE) != 0; }
    std::uint16_t Word(int Index) const
    {
        std::uint16_t word;
        std::memcpy(&word, Data.data() + 2 * Index, 2);
        return word;
    }
    // Empty when the block holds frames First, First + 1, ... and, in its
    // half frame, the first channel of the frame after them.
    std::string DepartureFrom(std::uint16_t First) const
    {
        for (int f = 0; f <= 10000; ++f) {
            const auto frame = static_cast<std::uint16_t>(First + f);
            if (Word(2 * f) != frame || (f < 10000 && Word(2 * f + 1) != (frame ^ 0xFFFF)))
                return "frame " + std::to_string(f) + " holds " + std::to_string(Word(2 * f)) +
                       ", not " + std::to_string(frame);
        }
        return Header.dwBytesRecorded == BlockBytes ? "" : "short count";
    }
    std::vector<char> Data = std::vector<char>(BlockBytes);
    WAVEHDR Header{};
};

struct Pause {
    const char* Name;
    int Pieces;     // arriving between the first block's end and the second's start
    bool Slept;     // the system slept meanwhile
    bool Continues; // the second block continues the first
};

// Counted from the piece that completed the first block: that piece's 10 ms
// and then the pause's pieces.
const Pause Pauses[] = {
    {"the next cycle at once", 0, false, true},
    {"a cycle's work of 20 ms", 2, false, true},
    {"at the edge of the window, 150 ms", 14, false, true},
    {"just past the window, 160 ms", 15, false, false},
    {"a box on screen for a second", 100, false, false},
    {"20 ms, the system asleep meanwhile", 2, true, false},
};

class AfterAPause : public testing::TestWithParam<Pause>
{
};

TEST_P(AfterAPause, TheNextBlockContinuesOrBeginsAfresh)
{
    const Pause& pause = GetParam();
    StreamBlocks blocks;
    blocks.Restart(4);
    FrameSource source(blocks);
    source.DeliverPieces(30); // the device ran before the first block

    Block first;
    ASSERT_EQ(blocks.Queue(first.Header), MMSYSERR_NOERROR);
    blocks.Start(source.Now);
    const std::uint16_t firstFrame = source.NextFrame;
    while (!first.Done())
        source.DeliverPieces(1);
    EXPECT_EQ(first.DepartureFrom(firstFrame), "");
    EXPECT_FALSE(LastWaveBufferFollows()) << "the stream's first block";

    source.DeliverPieces(pause.Pieces);
    if (pause.Slept)
        blocks.Break();
    Block second;
    ASSERT_EQ(blocks.Queue(second.Header), MMSYSERR_NOERROR);
    blocks.Start(source.Now);
    // Continuing: the rest of the frame whose first half ended the first
    // block is dropped.
    const std::uint16_t secondFrame =
        pause.Continues ? static_cast<std::uint16_t>(firstFrame + 10001) : source.NextFrame;
    while (!second.Done())
        source.DeliverPieces(1);
    EXPECT_EQ(second.DepartureFrom(secondFrame), "");
    EXPECT_EQ(LastWaveBufferFollows(), pause.Continues);
}

INSTANTIATE_TEST_SUITE_P(Pauses, AfterAPause, testing::ValuesIn(Pauses),
                         [](const testing::TestParamInfo<Pause>& Info) {
                             std::string name;
                             for (const char* c = Info.param.Name; *c != '\0'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

// A block handed back unfinished (the device stalled) ends the run: the
// next block begins with what arrives after its start, and only one buffer
// is taken at a time.
TEST(StreamBlocks, AnUnfinishedBlockIsHandedBackAndNotContinued)
{
    StreamBlocks blocks;
    blocks.Restart(4);
    FrameSource source(blocks);
    Block first, extra;
    ASSERT_EQ(blocks.Queue(first.Header), MMSYSERR_NOERROR);
    EXPECT_EQ(blocks.Queue(extra.Header), MMSYSERR_ERROR);
    blocks.Start(source.Now);
    source.DeliverPieces(3);
    blocks.EndInput();
    ASSERT_TRUE(first.Done());
    EXPECT_EQ(first.Header.dwBytesRecorded, 3u * PieceFrames * 4);
    EXPECT_FALSE(extra.Done());

    source.DeliverPieces(1);
    Block second;
    ASSERT_EQ(blocks.Queue(second.Header), MMSYSERR_NOERROR);
    blocks.Start(source.Now);
    const std::uint16_t secondFrame = source.NextFrame;
    while (!second.Done())
        source.DeliverPieces(1);
    EXPECT_EQ(second.DepartureFrom(secondFrame), "");
    EXPECT_FALSE(LastWaveBufferFollows());
}

// A hole in the stream (the server had nothing, and says so) reads as
// silence and keeps the block whole, but the stretch is broken there:
// neither the block that holds it nor the next one follows the block
// before; the one after those does again.
TEST(StreamBlocks, AHoleBreaksTheStretchOfTheBlocksAroundIt)
{
    struct Case {
        const char* Name;
        int BlockWithHole; // 1 to 3; the hole arrives in that block's first piece,
        bool Between;      // or, when set, just before that block starts
        std::vector<bool> Follows;
    };
    const Case cases[] = {
        {"in the second block", 2, false, {false, false, false, true}},
        {"in the third block", 3, false, {false, true, false, false}},
        {"between the second block and the third", 3, true, {false, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        StreamBlocks blocks;
        blocks.Restart(4);
        FrameSource source(blocks);
        std::vector<bool> follows;
        for (int b = 1; b <= 4; ++b) {
            Block block;
            ASSERT_EQ(blocks.Queue(block.Header), MMSYSERR_NOERROR);
            if (b == c.BlockWithHole && c.Between) {
                blocks.Arrive(nullptr, 4 * PieceFrames, source.Now);
                source.Now += 10ms;
            }
            blocks.Start(source.Now);
            if (b == c.BlockWithHole && !c.Between) {
                blocks.Arrive(nullptr, 4 * PieceFrames, source.Now);
                source.Now += 10ms;
            }
            while (!block.Done())
                source.DeliverPieces(1);
            follows.push_back(LastWaveBufferFollows());
        }
        EXPECT_EQ(follows, c.Follows);
    }
}

// A break in the stream (its source suspended, the system asleep) drops
// the block under way, which is filled afresh from the next whole frame,
// however far it had come; between blocks, the next one does not continue
// the last even when it starts at once.
TEST(StreamBlocks, ABreakInTheStreamIsNeverInsideABlock)
{
    for (const int beforeBreak : {0, 5, 22}) {
        SCOPED_TRACE(std::to_string(beforeBreak) + " pieces before the break");
        StreamBlocks blocks;
        blocks.Restart(4);
        FrameSource source(blocks);
        Block first;
        ASSERT_EQ(blocks.Queue(first.Header), MMSYSERR_NOERROR);
        blocks.Start(source.Now);
        source.DeliverPieces(beforeBreak);
        blocks.Break();
        source.NextFrame += 1000; // what the break lost
        const std::uint16_t firstFrame = source.NextFrame;
        while (!first.Done())
            source.DeliverPieces(1);
        EXPECT_EQ(first.DepartureFrom(firstFrame), "");
    }

    // A block that began continuing the last one and broke on its way
    // follows it no more.
    {
        StreamBlocks blocks;
        blocks.Restart(4);
        FrameSource source(blocks);
        Block first, second;
        ASSERT_EQ(blocks.Queue(first.Header), MMSYSERR_NOERROR);
        blocks.Start(source.Now);
        while (!first.Done())
            source.DeliverPieces(1);
        ASSERT_EQ(blocks.Queue(second.Header), MMSYSERR_NOERROR);
        blocks.Start(source.Now);
        source.DeliverPieces(5);
        blocks.Break();
        while (!second.Done())
            source.DeliverPieces(1);
        EXPECT_FALSE(LastWaveBufferFollows());
    }

    StreamBlocks blocks;
    blocks.Restart(4);
    FrameSource source(blocks);
    Block first, second;
    ASSERT_EQ(blocks.Queue(first.Header), MMSYSERR_NOERROR);
    blocks.Start(source.Now);
    while (!first.Done())
        source.DeliverPieces(1);
    blocks.Break();
    source.NextFrame += 1000;
    source.DeliverPieces(1);
    ASSERT_EQ(blocks.Queue(second.Header), MMSYSERR_NOERROR);
    blocks.Start(source.Now);
    const std::uint16_t secondFrame = source.NextFrame;
    while (!second.Done())
        source.DeliverPieces(1);
    EXPECT_EQ(second.DepartureFrom(secondFrame), "");
    EXPECT_FALSE(LastWaveBufferFollows());
}

} // namespace
