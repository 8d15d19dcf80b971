#include "platform/linux/BoundedCall.h"

#include <future>
#include <memory>
#include <thread>

bool FinishesWithin(std::chrono::milliseconds Bound, std::function<void()> Call)
{
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    std::thread([Call = std::move(Call), finished] {
        Call();
        finished->set_value();
    }).detach();
    return done.wait_for(Bound) == std::future_status::ready;
}
