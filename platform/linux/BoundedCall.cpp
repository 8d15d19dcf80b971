/*
 * Runs a call on a detached thread while the caller waits a bounded time, with two flags under one
 * lock settling which side deals with a late finish.
 */
#include "platform/linux/BoundedCall.h"

#include <condition_variable>
#include <memory>
#include <thread>

bool FinishesWithin(std::chrono::milliseconds Bound, std::function<void()> Call,
                    std::function<void()> Late, std::mutex* Serial)
{
    // Whether the call finished in time or was given up on is settled once,
    // under this lock, by whichever side comes first.
    struct Outcome {
        std::mutex Guard;
        std::condition_variable Finished;
        bool Done = false;
        bool GivenUp = false;
    };
    // Shared ownership, since the detached thread may outlive this function's frame.
    auto outcome = std::make_shared<Outcome>();
    std::thread([Call = std::move(Call), Late = std::move(Late), Serial, outcome] {
        std::unique_lock<std::mutex> serial;
        // Time spent queueing for this mutex counts against Bound too, as the caller is already
        // waiting by then.
        if (Serial != nullptr)
            serial = std::unique_lock<std::mutex>(*Serial);
        Call();
        std::unique_lock<std::mutex> lock(outcome->Guard);
        outcome->Done = true;
        if (!outcome->GivenUp) {
            outcome->Finished.notify_all();
            return;
        }
        lock.unlock();
        if (Late)
            Late();
    }).detach();
    std::unique_lock<std::mutex> lock(outcome->Guard);
    if (outcome->Finished.wait_for(lock, Bound, [&] { return outcome->Done; }))
        return true;
    outcome->GivenUp = true;
    return false;
}
