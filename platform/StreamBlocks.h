// Blocks cut from an input stream that keeps running between them, for a
// driver that keeps its device open: what arrives goes into the recorder's
// queued buffer, or is kept for the next block. A block that starts within
// ContinuityWindow of the previous block's end continues the stream exactly
// where that block ended; after a longer pause (a box on screen) it begins
// with the first whole frame that arrives after its start. A completed block
// tells whether it continued the one before (MarkWaveHeaderDone): neither a
// block that holds a hole of the stream nor the block after it does. Not safe
// between threads by itself: the driver calls it under a lock of its own.
#pragma once

#include "platform/MMSystem.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class StreamBlocks
{
public:
    using Clock = std::chrono::steady_clock;
    // A cycle's own work between two blocks takes a few milliseconds.
    static constexpr std::chrono::milliseconds ContinuityWindow{150};
    // Data kept between two blocks (a second); what exceeds it is too old
    // to continue a block anyway.
    static constexpr std::size_t PendingLimit = 176400;

    // A new stream of frames of FrameBytes: nothing of the one before
    // continues, and a buffer still queued is handed back.
    void Restart(unsigned FrameBytes);
    // One buffer at a time, which is all the recorder asks for.
    MMRESULT Queue(WAVEHDR& Header);
    // The queued buffer starts taking what arrives, or what was kept.
    void Start(Clock::time_point Now);
    // Bytes that arrived at Now; Data nullptr stands for silence.
    void Arrive(const char* Data, std::size_t Bytes, Clock::time_point Now);
    // Hands a buffer still queued back with what it holds; it is written
    // no more.
    void EndInput();
    // The stream broke here (its source stopped for a while, the system
    // slept): nothing before continues a block, and a block under way is
    // dropped and filled afresh from the next whole frame.
    void Break();

private:
    void Take(const char* Data, std::size_t Bytes, Clock::time_point Now);
    void Complete(Clock::time_point Now);

    WAVEHDR* Queued = nullptr;
    DWORD Filled = 0;
    bool Running = false;
    unsigned FrameBytes = 4;
    std::uint64_t Received = 0; // bytes since the stream began
    std::size_t Skip = 0;       // bytes to drop before the next frame
    std::vector<char> Pending;  // arrived while no block was running
    std::vector<char> Kept;     // what Pending held when the block started
    std::optional<Clock::time_point> LastEnd;
    bool Continuing = false; // the block under way continues the last one
    bool Holed = false;      // a hole (silence) came since the block under way began
};
