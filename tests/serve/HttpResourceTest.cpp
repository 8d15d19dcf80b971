// What the server holds for its clients: threads and descriptors, read
// from /proc, come back to where they were once the clients are gone.
#include "Serving.h"

#include "serve/ReadingJson.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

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

// This process's resident memory, in KiB: now, and at its peak since the
// peak was last reset.
long StatusKiB(const std::string& Field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(Field + ":", 0) == 0)
            return std::stol(line.substr(Field.size() + 1));
    return -1;
}
void ResetMemoryPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct FloodCase {
    const char* Name;
    std::string Head;
    std::string Piece; // sent again and again after the head
    unsigned Status;
};

// A client that sends without end, where the request never ends (a line,
// a chunk's extension, a trailer): it is answered and cut off, and the
// server's memory hardly grows, however much it sent.
TEST_F(Serving, ARequestThatNeverEndsIsAnsweredAndCutOff)
{
    const std::string get = "GET /api/v1/current HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const std::string chunked = "Transfer-Encoding: chunked\r\n\r\n";
    const FloodCase cases[] = {
        {"a chunk's extension", get + chunked + "1;a=", "b", 400},
        {"a trailer", get + chunked + "0\r\nX-Trailer: ", "b", 400},
        {"chunks", get + chunked, "1\r\nb\r\n", 400},
        {"a chunk's extension on POST",
         "POST /api/v1/current HTTP/1.1\r\nHost: 127.0.0.1\r\n" + chunked + "1;a=", "b", 405},
        {"the request line", "GET /", "a", 431},
        {"a header", get + "X-Long: ", "b", 431},
        {"the headers", get, "X-Many: 1\r\n", 431},
        {"a body announced as a gigabyte", get + "Content-Length: 1000000000\r\n\r\n", "b", 413},
    };
    constexpr std::size_t Bytes = 64 << 20;
    constexpr long MostGrowthKiB = 8 * 1024;
    for (const FloodCase& c : cases) {
        const long before = StatusKiB("VmRSS");
        ResetMemoryPeak();
        THttpClient client(Port);
        const TFlood flood = client.Flood(c.Head, c.Piece, Bytes, 10s);
        EXPECT_EQ(flood.Answer.Status, c.Status) << c.Name;
        EXPECT_TRUE(flood.Closed) << c.Name << ": " << flood.Sent << " bytes taken";
        EXPECT_LT(flood.Sent, Bytes) << c.Name;
        const long growth = StatusKiB("VmHWM") - before;
        EXPECT_LE(growth, MostGrowthKiB) << c.Name << ": " << flood.Sent << " bytes sent";
        RecordProperty(std::string("growth_kib ") + c.Name, std::to_string(growth));
    }
    Server->Publish(Row(1));
    EXPECT_EQ(Get(Port, "/api/v1/current").Status, 200);
    EXPECT_TRUE(Eventually([&] { return Server->Connections() == 0; }));
}

// A client that takes a whole hour's history slowly, a piece at a time,
// for many times the server's timeout, gets all of it: the timeout is
// for each write's progress, not for the whole answer.
TEST(ServeSlowClient, AHistoryReadSlowlyComesWhole)
{
    constexpr auto Timeout = 250ms;
    TServeServer server("test", Timeout);
    std::string error;
    ASSERT_TRUE(server.Start(TServeAddress{}, error)) << error;
    constexpr int Rows = 4 * 3600; // an hour of cycles a quarter of a second apart
    for (int i = 0; i < Rows; ++i)
        while (!server.Publish(Row(i)))
            std::this_thread::sleep_for(1ms); // the ring is full until the server takes it
    const THttpAnswer fast = Get(server.Port(), "/api/v1/history");
    ASSERT_EQ(fast.Status, 200);
    ASSERT_GT(fast.Body.size(), 2'000'000u);

    constexpr std::size_t Piece = 32 * 1024;
    THttpClient slow(server.Port(), int(Piece));
    slow.Send("GET /api/v1/history HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    const auto began = steady_clock::now();
    const auto [bytes, closed] = slow.ReadSlowly(Piece, 20ms, 60s);
    const auto took = steady_clock::now() - began;
    EXPECT_TRUE(closed);
    const THttpAnswer answer = ParseAnswer(bytes);
    EXPECT_EQ(answer.Status, 200) << bytes.size() << " bytes came";
    EXPECT_TRUE(answer.Body == fast.Body) << answer.Body.size() << " of " << fast.Body.size();
    // The pauses alone make it many timeouts long.
    EXPECT_GT(took, 4 * Timeout);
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
