#include "serve/RowHandOff.h"

bool TRowHandOff::Push(const TLogRow& Row)
{
    const std::lock_guard<std::mutex> hold(Lock);
    if (Pending.size() >= MaxPending)
        return false;
    Pending.push_back(Row);
    return Pending.size() == 1;
}

void TRowHandOff::Take(std::vector<TLogRow>& Rows)
{
    Rows.clear();
    const std::lock_guard<std::mutex> hold(Lock);
    // The swap hands the emptied vector's capacity back to Push, so that
    // Push seldom allocates.
    Pending.swap(Rows);
}
