// The measuring thread's rows on their way to the server's thread.
//
// The measuring thread must never wait for the server: a lock that the
// server held while it wrote a long answer would stall the meter. So the
// only lock between the two guards a small vector of pending rows, and
// each side holds it for a push or a swap and nothing else; the server
// takes the rows out and does its work on them with the lock free.
#pragma once

#include "record/ReadingLog.h"

#include <cstddef>
#include <mutex>
#include <vector>

class TRowHandOff
{
public:
    // Rows beyond this many that the server has not taken yet are dropped,
    // so that a server that stopped taking them cannot make the meter's
    // memory grow. At four cycles a second that is a quarter of an hour.
    static constexpr std::size_t MaxPending = 4096;

    // Adds the row; true when the server is to be woken for it (the first
    // row since it last took them), so that it is woken once per batch.
    bool Push(const TLogRow& Row);
    // Moves the pending rows into Rows, which is cleared first.
    void Take(std::vector<TLogRow>& Rows);

private:
    std::mutex Lock;
    std::vector<TLogRow> Pending;
};
