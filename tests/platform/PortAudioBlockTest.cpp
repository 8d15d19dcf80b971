// The block that PortAudio's callback fills, fed through the callback as
// PortAudio calls it: input that PortAudio dropped for want of room (an
// overflow) is never spliced over, the block starts afresh after it.
#include "platform/linux/PortAudioBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr unsigned FrameBytes = 4; // 16-bit stereo
constexpr int BlockFrames = 8;

// Frames First, First + 1, ...: the first channel counts them, the second
// holds the count's complement.
std::vector<std::uint16_t> Frames(int First, int Count)
{
    std::vector<std::uint16_t> words;
    for (int f = First; f < First + Count; ++f) {
        words.push_back(static_cast<std::uint16_t>(f));
        words.push_back(static_cast<std::uint16_t>(~f));
    }
    return words;
}

struct Piece {
    int First; // the frames in between were dropped
    PaStreamCallbackFlags Status;
};

TEST(PortAudioBlock, AnOverflowStartsTheBlockAfreshAndNothingElseDoes)
{
    struct Case {
        const char* Name;
        std::vector<Piece> Pieces; // three frames each
        int FirstFrame;            // of the block that comes of them
    } cases[] = {
        {"unbroken", {{0, 0}, {3, 0}, {6, 0}}, 0},
        {"an overflow after the first piece",
         {{0, 0}, {10, paInputOverflow}, {13, 0}, {16, 0}},
         10},
        {"an overflow before the first piece", {{5, paInputOverflow}, {8, 0}, {11, 0}}, 5},
        {"two overflows",
         {{0, 0}, {4, paInputOverflow}, {9, paInputOverflow}, {12, 0}, {15, 0}},
         9},
        {"an overflow among other flags",
         {{0, 0}, {3, 0}, {7, paInputOverflow | paOutputUnderflow}, {10, 0}, {13, 0}},
         7},
        {"a flag that drops no input", {{0, 0}, {3, paPrimingOutput}, {6, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<char> data(BlockFrames * FrameBytes);
        WAVEHDR header{};
        header.lpData = data.data();
        header.dwBufferLength = static_cast<DWORD>(data.size());
        header.dwFlags = WHDR_PREPARED | WHDR_INQUEUE;
        PortAudioBlock block(FrameBytes);
        block.Queued = &header;
        for (const Piece& piece : c.Pieces) {
            const std::vector<std::uint16_t> words = Frames(piece.First, 3);
            EXPECT_EQ(
                PortAudioBlock::Deliver(words.data(), nullptr, 3, nullptr, piece.Status, &block),
                paContinue);
        }
        ASSERT_TRUE(header.dwFlags & WHDR_DONE);
        EXPECT_EQ(header.dwBytesRecorded, data.size());
        std::vector<std::uint16_t> held(data.size() / 2);
        std::memcpy(held.data(), data.data(), data.size());
        EXPECT_EQ(held, Frames(c.FirstFrame, BlockFrames));
    }
}

} // namespace
