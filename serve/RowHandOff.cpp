/*
 * Passes rows through the ring with two growing counts, each stored by one side only and taken
 * modulo Capacity to find a slot.
 */
#include "serve/RowHandOff.h"

bool TRowHandOff::Push(const TLogRow& Row)
{
    const std::size_t written = Written.load(std::memory_order_relaxed);
    if (written - Read.load(std::memory_order_acquire) == Capacity)
        return false;
    Slots[written % Capacity] = Row;
    // Stored after the copy, with release: a reader that sees the new count also sees the row.
    Written.store(written + 1, std::memory_order_release);
    return true;
}

void TRowHandOff::Take(std::vector<TLogRow>& Rows)
{
    std::size_t read = Read.load(std::memory_order_relaxed);
    const std::size_t written = Written.load(std::memory_order_acquire);
    for (; read != written; ++read)
        Rows.push_back(Slots[read % Capacity]);
    Read.store(read, std::memory_order_release);
}
