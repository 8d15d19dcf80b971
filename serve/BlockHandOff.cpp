/*
 * Copies a block into the ring's next slot, then publishes it to the reader.
 */
#include "serve/BlockHandOff.h"

bool TBlockHandOff::Push(std::span<const float> Samples, bool Follows,
                         const TFieldSettings& Settings)
{
    const std::size_t written = Written.load(std::memory_order_relaxed);
    // The counts run on past Capacity: 11 written less 3 read is 8, a full ring.
    if (written - Read.load(std::memory_order_acquire) == Capacity) {
        Dropped = true;
        return false;
    }
    TServedBlock& slot = Slots[written % Capacity];
    slot.Samples.assign(Samples.begin(), Samples.end());
    slot.Follows = Follows && !Dropped;
    slot.Settings = Settings;
    Dropped = false;
    Written.store(written + 1, std::memory_order_release);
    return true;
}
