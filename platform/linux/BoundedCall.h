// Calls that may never return, given a bound.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>

// Runs Call on a thread of its own and waits at most Bound for it to
// finish. False when it has not: the caller goes on without it, so Call
// must own everything it touches; once it does return, Late (when given)
// runs right after it on the same thread, to undo what nobody takes any
// more. Calls given the same Serial mutex run one at a time, each together
// with its Late part.
bool FinishesWithin(std::chrono::milliseconds Bound, std::function<void()> Call,
                    std::function<void()> Late = nullptr, std::mutex* Serial = nullptr);
