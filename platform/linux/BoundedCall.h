// Calls that may never return, given a bound.
#pragma once

#include <chrono>
#include <functional>

// Runs Call on a thread of its own and waits at most Bound for it to
// finish. False when it has not: the thread is left to itself, so Call must
// own (or leak) everything it touches.
bool FinishesWithin(std::chrono::milliseconds Bound, std::function<void()> Call);
