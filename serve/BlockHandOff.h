// The measuring thread's blocks on their way to the server's thread, for
// the field's spectrum: the samples of each cycle's block as the field
// analysis keeps them, beside the rows of TRowHandOff. As for the rows, a
// ring of one writer and one reader, with no lock: the measuring thread
// copies a block in and never waits for the server.
#pragma once

#include "field/FieldSettings.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <span>
#include <vector>

struct TServedBlock {
    // In uT at the reference frequency; empty for a cycle without a block,
    // which ends the span of blocks that follow each other.
    std::vector<float> Samples;
    // Whether it follows the block before it without a gap.
    bool Follows = false;
    TFieldSettings Settings; // as the samples are to be analysed
};

class TBlockHandOff
{
public:
    // Some seconds of cycles: the server takes the blocks every 50 ms. A
    // block beyond is dropped, so that a server that stopped taking them
    // holds the meter's memory to these few (some 40 KB each).
    static constexpr std::size_t Capacity = 8;

    // From the one thread that publishes: false where the ring is full.
    // The block after one that was dropped does not follow.
    bool Push(std::span<const float> Samples, bool Follows, const TFieldSettings& Settings);

    // From the one thread that takes: Use(const TServedBlock&) for each
    // block pushed so far, in their order.
    template <class TUse> void Take(TUse Use)
    {
        std::size_t read = Read.load(std::memory_order_relaxed);
        const std::size_t written = Written.load(std::memory_order_acquire);
        for (; read != written; ++read)
            Use(Slots[read % Capacity]);
        Read.store(read, std::memory_order_release);
    }

private:
    // Copied into, so that a slot keeps its storage and a push allocates
    // only the first time round.
    std::array<TServedBlock, Capacity> Slots;
    bool Dropped = false; // the publisher's own
    alignas(64) std::atomic<std::size_t> Written{0};
    alignas(64) std::atomic<std::size_t> Read{0};
};
