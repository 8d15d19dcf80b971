/*
 * Places a recorded block inside the drain's recording by comparing bytes. PlaceInDrain first
 * looks for the whole block near the drain's end; failing that, and with LateCycles, it anchors
 * the block's beginning, follows the match to where the two part, and tries to rejoin them one
 * cycle further on. WhereItDeparts walks the same anchor and run, but puts what it finds into
 * words. Positions are counted in frames, and only byte offsets that are whole multiples of a
 * frame count as places.
 */
#include "support/BlockInDrain.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <sstream>

namespace
{

constexpr std::int64_t FrameBytes = 4;
// Frames of the block's beginning that anchor it in the drain.
constexpr std::int64_t Probe = 64;
// The graph's cycles are whole numbers of this many frames, up to MaxCycle.
constexpr std::int64_t Quantum = 256;
constexpr std::int64_t MaxCycle = 2048;

std::int64_t FramesIn(std::string_view Bytes)
{
    // The division drops a half frame at the end: 40002 bytes are 10000 frames.
    return std::int64_t(Bytes.size()) / FrameBytes;
}

// The latest frame-aligned place of Piece in Drained; -1 when none.
std::int64_t LastPlaceOf(std::string_view Piece, std::string_view Drained)
{
    // A hit at byte 6 is passed over, as 6 % 4 is 2, and the search goes on from byte 5. A hit at
    // byte 0 has to end the loop: 0 - 1 would wrap to npos and start again from the end.
    for (std::size_t at = Drained.rfind(Piece); at != std::string_view::npos;
         at = at == 0 ? std::string_view::npos : Drained.rfind(Piece, at - 1))
        if (at % FrameBytes == 0)
            return std::int64_t(at) / FrameBytes;
    return -1;
}

// The latest frame-aligned place of the whole block. The search runs from
// the drain's end backwards with the good-suffix rule: a block of mostly
// silence against a drain of mostly silence would otherwise cost the
// length of one times the other.
std::int64_t LastPlaceOfWhole(std::string_view Block, std::string_view Tail, std::size_t TailOffset)
{
    const std::string reversed(Block.rbegin(), Block.rend());
    const std::boyer_moore_searcher searcher(reversed.begin(), reversed.end());
    for (auto at = std::search(Tail.rbegin(), Tail.rend(), searcher); at != Tail.rend();
         at = std::search(at + 1, Tail.rend(), searcher)) {
        // The distance walked back from the end becomes an offset in the whole drain: with
        // TailOffset 0, a tail of 40 bytes, a block of 8 and a hit 12 bytes back, the block starts
        // at byte 20, frame 5. TailOffset must be added before the alignment test, since the tail
        // itself may begin inside a frame.
        const std::size_t start = TailOffset + Tail.size() - (at - Tail.rbegin()) - Block.size();
        if (start % FrameBytes == 0)
            return std::int64_t(start) / FrameBytes;
    }
    return -1;
}

// Frames of Block that follow from the drain's frame Start on.
std::int64_t SameFrom(std::string_view Block, std::string_view Drained, std::int64_t Start)
{
    std::int64_t same = 0;
    while (same < FramesIn(Block) && Start + same < FramesIn(Drained) &&
           Block.substr(FrameBytes * same, FrameBytes) ==
               Drained.substr(FrameBytes * (Start + same), FrameBytes))
        ++same;
    return same;
}

bool HoldsAt(std::string_view Drained, std::int64_t Frame, std::string_view Piece)
{
    const std::size_t at = std::size_t(FrameBytes * Frame);
    // The length test comes first: substr would throw for a start beyond the end.
    return at + Piece.size() <= Drained.size() && Drained.substr(at, Piece.size()) == Piece;
}

std::string FrameText(std::string_view Bytes, std::int64_t Frame)
{
    std::uint16_t words[2];
    std::memcpy(words, Bytes.data() + FrameBytes * Frame, sizeof words);
    return "(" + std::to_string(words[0]) + ", " + std::to_string(words[1]) + ")";
}

} // namespace

std::optional<BlockPlace> PlaceInDrain(std::string_view Block, std::string_view Drained,
                                       std::int64_t Recent, bool LateCycles)
{
    const std::int64_t frames = FramesIn(Drained);
    // For 50000 frames, Recent 30003 and a block of 40002 bytes, the last 160014 bytes are
    // searched, from byte 39986. The margin of one block can let in a place that is too old, so
    // the distance from the end is tested again below.
    const std::size_t tailBytes =
        std::min(Drained.size(), std::size_t(FrameBytes * Recent) + Block.size());
    const std::size_t tailOffset = Drained.size() - tailBytes;
    const std::int64_t whole = LastPlaceOfWhole(Block, Drained.substr(tailOffset), tailOffset);
    if (whole >= 0 && frames - whole <= Recent)
        return BlockPlace{whole, 0};
    // A block no longer than the anchor leaves nothing to compare after it.
    if (!LateCycles || FramesIn(Block) <= Probe)
        return std::nullopt;

    const std::int64_t start = LastPlaceOf(Block.substr(0, FrameBytes * Probe), Drained);
    if (start < 0 || frames - start > Recent)
        return std::nullopt;
    const std::int64_t same = SameFrom(Block, Drained, start);
    if (same == FramesIn(Block) || start + same == frames)
        return std::nullopt; // the drain has yet to write the rest
    for (std::int64_t cycle = Quantum; cycle <= MaxCycle; cycle += Quantum) {
        // The entire rest of the block, its half frame included, must match after the jump, so a
        // second gap is refused. With 256 frames missing after frame 4000 of a block from 30000,
        // the rest is found at 34256 and Skipped is 256.
        if (HoldsAt(Drained, start + same + cycle, Block.substr(FrameBytes * same)))
            return BlockPlace{start, cycle};
        // At least one whole frame must remain after the block's surplus, or an empty rest would
        // match anywhere.
        if (same + cycle < FramesIn(Block) &&
            HoldsAt(Drained, start + same, Block.substr(FrameBytes * (same + cycle))))
            return BlockPlace{start, -cycle};
    }
    return std::nullopt;
}

std::string WhereItDeparts(std::string_view Block, std::string_view Drained)
{
    std::ostringstream out;
    const std::int64_t frames = FramesIn(Drained);
    out << "the drain holds " << frames << " frames; ";
    // No Recent limit applies here, so a block that is merely too old still gets its place and its
    // distance from the end.
    const std::int64_t start = LastPlaceOf(Block.substr(0, FrameBytes * Probe), Drained);
    if (start < 0) {
        out << "the block's first " << Probe << " frames, from " << FrameText(Block, 0)
            << ", are nowhere in it";
        return out.str();
    }
    const std::int64_t same = SameFrom(Block, Drained, start);
    out << "the block's first " << same << " frames are the drain's from frame " << start << " ("
        << frames - start << " from its end)";
    if (same == FramesIn(Block) || start + same == frames)
        return out.str();
    out << "; then the block holds " << FrameText(Block, same) << ", the drain "
        << FrameText(Drained, start + same);
    if (same + Probe <= FramesIn(Block)) {
        const std::int64_t again =
            LastPlaceOf(Block.substr(FrameBytes * same, FrameBytes * Probe), Drained);
        if (again < 0)
            out << "; the block's frames from there are nowhere in the drain";
        else
            out << "; they are the drain's from frame " << again << " (" << again - (start + same)
                << " frames on)";
    }
    return out.str();
}
