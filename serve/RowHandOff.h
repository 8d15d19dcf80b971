// The measuring thread's rows on their way to the server's thread.
//
// The measuring thread must never wait for the server: not for a lock the
// server holds while it writes a long answer, and not for one it holds for
// a moment either, since a server thread that the system preempts there
// holds it for as long as it is not running. So the rows go through a ring
// of one writer and one reader, indices passed with atomics and no lock:
// a push is a copy and a store, whatever the server does meanwhile.
#pragma once

#include "record/ReadingLog.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <vector>

class TRowHandOff
{
public:
    // Rows that the server has not taken yet; a row beyond is dropped, so
    // that a server that stopped taking them cannot make the meter's
    // memory grow. At four cycles a second that is a quarter of an hour.
    static constexpr std::size_t Capacity = 4096;

    // From the one thread that publishes: false where the ring is full
    // (the row is dropped).
    bool Push(const TLogRow& Row);
    // From the one thread that takes: appends the rows pushed so far, in
    // their order, to Rows.
    void Take(std::vector<TLogRow>& Rows);

private:
    // Slots are copied into and out of, never moved from, so that their
    // texts keep their storage and a push seldom allocates.
    std::array<TLogRow, Capacity> Slots;
    alignas(64) std::atomic<std::size_t> Written{0};
    alignas(64) std::atomic<std::size_t> Read{0};
};
