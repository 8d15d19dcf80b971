// What the server holds for its clients: threads and descriptors, read
// from /proc, come back to where they were once the clients are gone.
#include "Serving.h"

#include "serve/ReadingJson.h"

#include <algorithm>
#include <atomic>
#include <filesystem>

#include <sys/resource.h>

namespace
{

using namespace std::chrono;
using namespace serve_test;

std::size_t Entries(const char* Folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Folder))
        ++n;
    return n;
}
std::size_t OpenDescriptors()
{
    return Entries("/proc/self/fd");
}
// The times this thread has waited (for a lock, for input, to sleep).
long VoluntarySwitches()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

std::size_t Threads()
{
    return Entries("/proc/self/task");
}

// How long the current cycle may take to be answered while others hold on.
// The sanitizers' checks make the server's work two to three times as long;
// the build for use holds the tighter bound.
#ifdef TALVEK_SANITIZED
constexpr auto AnswerBound = 3s;
#else
constexpr auto AnswerBound = 1s;
#endif

// Forty idle connections and ten event streams that never read, while the
// meter publishes fast: the meter is not held up, the server answers, and
// everything it opened for them is closed after them.
TEST_F(Serving, SlowAndIdleClientsHoldUpNeitherTheMeterNorOtherClients)
{
    Server->Publish(Row(0));
    ASSERT_EQ(Get(Port, "/api/v1/current").Status, 200);
    ASSERT_TRUE(Eventually([&] { return Server->Connections() == 0; }));
    const std::size_t descriptors = OpenDescriptors();
    const std::size_t threads = Threads();
    {
        std::vector<std::unique_ptr<THttpClient>> clients;
        for (int i = 0; i < 40; ++i)
            clients.push_back(std::make_unique<THttpClient>(Port));
        std::vector<std::unique_ptr<THttpClient>> streams;
        for (int i = 0; i < 10; ++i) {
            streams.push_back(std::make_unique<THttpClient>(Port, 4096));
            streams.back()->Send(Simple("GET", "/api/v1/events"));
            ASSERT_EQ(streams.back()->ReadStreamHead().Status, 200) << "stream " << i;
        }
        EXPECT_LE(Server->Connections(), TServeServer::MaxConnections);

        constexpr int Rows = 20000;
        std::atomic<bool> publishing{true};
        std::vector<nanoseconds> calls;
        calls.reserve(Rows);
        long waits = 0;
        int lastKept = 0, dropped = 0;
        std::thread meter([&] {
            for (int i = 1; i <= Rows; ++i) {
                const long switches = VoluntarySwitches();
                const auto before = steady_clock::now();
                const bool kept = Server->Publish(Row(i));
                calls.push_back(steady_clock::now() - before);
                if (kept)
                    lastKept = i;
                else
                    ++dropped;
                waits += VoluntarySwitches() - switches;
                std::this_thread::sleep_for(50us);
            }
            publishing = false;
        });
        // The current cycle, and between, the whole history: the longest
        // answer the server makes.
        int asked = 0;
        while (publishing || asked == 0) {
            const auto before = steady_clock::now();
            const THttpAnswer current = Get(Port, "/api/v1/current");
            EXPECT_EQ(current.Status, 200);
            EXPECT_LT(steady_clock::now() - before, AnswerBound);
            EXPECT_EQ(Get(Port, "/api/v1/history").Status, 200);
            EXPECT_LE(Server->Connections(), TServeServer::MaxConnections);
            ++asked;
        }
        meter.join();
        // Publish never gave up the processor to wait for anything; its
        // time is a copy's, but for the rare preemption on a shared machine.
        EXPECT_EQ(waits, 0);
        std::sort(calls.begin(), calls.end());
        EXPECT_LT(calls[calls.size() * 999 / 1000], 1ms);
        RecordProperty("longest_publish_ns", std::to_string(calls.back().count()));
        // The rows kept came through: the last is the current one. (At this
        // rate, thousands of times the meter's, a slow build's server may
        // fall a ring's worth behind while it writes a long history.)
        ASSERT_GT(lastKept, 0);
        EXPECT_EQ(Get(Port, "/api/v1/current").Body, CycleJson(Row(lastKept)));
        RecordProperty("dropped_rows", std::to_string(dropped));

        // The streams that did not read were dropped, not buffered for.
        for (auto& stream : streams)
            EXPECT_TRUE(stream->ReadUntilClosed(5s));
    }
    EXPECT_TRUE(Eventually([&] { return Server->Connections() == 0; }));
    EXPECT_TRUE(Eventually([&] { return OpenDescriptors() == descriptors; }))
        << OpenDescriptors() << " descriptors, " << descriptors << " before";
    EXPECT_EQ(Threads(), threads);
}

TEST(ServeStart, RefusedAddressesAndARestart)
{
    const std::size_t threads = Threads();
    TServeServer first("test"), second("test");
    std::string error;
    ASSERT_TRUE(first.Start(TServeAddress{}, error)) << error;
    EXPECT_EQ(Threads(), threads + 1);

    EXPECT_FALSE(first.Start(TServeAddress{}, error));
    EXPECT_EQ(error, "the server already runs");
    TServeAddress taken;
    taken.Port = first.Port();
    EXPECT_FALSE(second.Start(taken, error));
    EXPECT_EQ(error, "cannot listen at 127.0.0.1:" + std::to_string(first.Port()) +
                         ": Address already in use");
    TServeAddress elsewhere{"192.0.2.1", 0, false}; // documentation's, no interface has it
    EXPECT_FALSE(second.Start(elsewhere, error));
    EXPECT_NE(error.find("cannot listen at 192.0.2.1:0: "), std::string::npos) << error;
    EXPECT_EQ(second.Port(), 0);

    first.Stop();
    EXPECT_EQ(first.Port(), 0);
    EXPECT_EQ(Threads(), threads);
    // A stopped server starts again, on IPv6 this time.
    TServeAddress v6{"::1", 0, true};
    ASSERT_TRUE(first.Start(v6, error)) << error;
    first.Publish(Row(7));
    first.Stop();
    EXPECT_EQ(Threads(), threads);
}

} // namespace
