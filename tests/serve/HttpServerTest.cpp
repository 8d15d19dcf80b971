// The server on a real loopback socket, asked by real clients.
#include "serve/HttpServer.h"

#include "HttpClient.h"
#include "Rows.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <thread>

namespace
{

using namespace std::chrono;
using namespace serve_test;
using nlohmann::json;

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
std::size_t Threads()
{
    return Entries("/proc/self/task");
}

// Polls until Holds, for at most Within.
template <class TCondition> bool Eventually(TCondition Holds, milliseconds Within = 5s)
{
    const auto until = steady_clock::now() + Within;
    while (!Holds()) {
        if (steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TLogRow Row(int I)
{
    return Good(Utc(2026, 12, 16, 9, 0, 0) + milliseconds{250 * I}, I);
}

class Serving : public testing::Test
{
protected:
    void StartServer(milliseconds IdleTimeout = 10s)
    {
        Server.emplace(IdleTimeout);
        TServeAddress address; // 127.0.0.1, any free port
        std::string error;
        ASSERT_TRUE(Server->Start(address, error)) << error;
        Port = Server->Port();
        ASSERT_NE(Port, 0);
    }
    void SetUp() override { StartServer(); }

    std::optional<TServeServer> Server;
    std::uint16_t Port = 0;
};

void ExpectSecurityHeaders(const THttpAnswer& Answer, const std::string& What)
{
    EXPECT_EQ(Answer.Header("content-security-policy"), "default-src 'self'") << What;
    EXPECT_EQ(Answer.Header("x-content-type-options"), "nosniff") << What;
}

struct FaultCase {
    const char* Name;
    std::string Request; // the bytes sent
    bool Head;
    unsigned Status;
    const char* Allow; // the Allow header, where one is due
};

std::string Simple(const std::string& Method, const std::string& Target)
{
    return Method + " " + Target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

TEST_F(Serving, EveryAnswerOfTheTableWithItsSecurityHeaders)
{
    Server->Publish(Row(1));
    const std::string big =
        "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(9000, 'a') +
        "\r\n\r\n";
    const FaultCase cases[] = {
        {"GET current", Simple("GET", "/api/v1/current"), false, 200, nullptr},
        {"GET history", Simple("GET", "/api/v1/history"), false, 200, nullptr},
        {"GET history since", Simple("GET", "/api/v1/history?since=2026-12-16T10:00:00%2B01:00"),
         false, 200, nullptr},
        {"GET statistics", Simple("GET", "/api/v1/statistics"), false, 200, nullptr},
        {"GET metrics", Simple("GET", "/metrics"), false, 200, nullptr},
        {"HEAD current", Simple("HEAD", "/api/v1/current"), true, 200, nullptr},
        {"HEAD metrics", Simple("HEAD", "/metrics"), true, 200, nullptr},
        {"HEAD events", Simple("HEAD", "/api/v1/events"), true, 200, nullptr},
        {"POST", "POST /api/v1/current HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc", false,
         405, "GET, HEAD"},
        {"PUT", Simple("PUT", "/api/v1/current"), false, 405, "GET, HEAD"},
        {"DELETE", Simple("DELETE", "/api/v1/history"), false, 405, "GET, HEAD"},
        {"OPTIONS", Simple("OPTIONS", "/metrics"), false, 405, "GET, HEAD"},
        {"PATCH", Simple("PATCH", "/metrics"), false, 405, "GET, HEAD"},
        {"an unknown method", Simple("BREW", "/metrics"), false, 405, "GET, HEAD"},
        {"the root", Simple("GET", "/"), false, 404, nullptr},
        {"an unknown path", Simple("GET", "/api/v1/nothing"), false, 404, nullptr},
        {"a file's path", Simple("GET", "/../../etc/passwd"), false, 404, nullptr},
        {"since not a time", Simple("GET", "/api/v1/history?since=yesterday"), false, 400, nullptr},
        {"since without offset", Simple("GET", "/api/v1/history?since=2026-12-16T10:00:00"), false,
         400, nullptr},
        {"since twice",
         Simple("GET", "/api/v1/history?since=2026-12-16T10:00:00Z&since=2026-12-16T10:00:00Z"),
         false, 400, nullptr},
        {"a broken escape", Simple("GET", "/api/v1/history?since=%zz"), false, 400, nullptr},
        {"an absolute target", Simple("GET", "http://127.0.0.1/metrics"), false, 400, nullptr},
        {"not HTTP", "HELLO THERE\r\n\r\n", false, 400, nullptr},
        {"a head over 8 KiB", big, false, 431, nullptr},
        {"a body over 8 KiB",
         "GET /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 9000\r\n\r\n" +
             std::string(9000, 'b'),
         false, 413, nullptr},
    };
    for (const FaultCase& c : cases) {
        THttpClient client(Port);
        client.Send(c.Request);
        const THttpAnswer answer = client.ReadAnswer(c.Head);
        EXPECT_EQ(answer.Status, c.Status) << c.Name;
        ExpectSecurityHeaders(answer, c.Name);
        EXPECT_EQ(answer.Header("allow"), c.Allow ? c.Allow : "") << c.Name;
        if (c.Head) {
            EXPECT_EQ(answer.Body, "") << c.Name;
        } else if (c.Status != 200) {
            EXPECT_EQ(answer.Header("content-type"), "text/plain; charset=utf-8") << c.Name;
            EXPECT_EQ(std::count(answer.Body.begin(), answer.Body.end(), '\n'), 1) << c.Name;
        }
    }
    // A HEAD answer tells the length of the GET's body.
    const THttpAnswer get = Get(Port, "/api/v1/current");
    const THttpAnswer head = Get(Port, "/api/v1/current", "HEAD");
    EXPECT_EQ(head.Header("content-length"), std::to_string(get.Body.size()));
    EXPECT_EQ(head.Header("content-type"), "application/json");
}

TEST_F(Serving, TheAnswersCarryThePublishedCycles)
{
    UtcZone zone;
    const THttpAnswer before = Get(Port, "/api/v1/current");
    EXPECT_EQ(before.Status, 503);
    ExpectSecurityHeaders(before, "before a cycle");
    EXPECT_EQ(json::parse(Get(Port, "/api/v1/history").Body),
              json::parse(R"({"cycles": [], "minutes": []})"));

    for (int i = 1; i <= 3; ++i)
        Server->Publish(Row(i));
    Server->Publish(Failed(Utc(2026, 12, 16, 9, 0, 1), TCycleStatus::NoData));
    const THttpAnswer current = Get(Port, "/api/v1/current");
    ASSERT_EQ(current.Status, 200);
    EXPECT_EQ(current.Header("content-type"), "application/json");
    EXPECT_EQ(json::parse(current.Body)["status"], "no-data");
    EXPECT_EQ(json::parse(current.Body)["time"], "2026-12-16T09:00:01.000+00:00");

    const json all = json::parse(Get(Port, "/api/v1/history").Body);
    ASSERT_EQ(all["cycles"].size(), 4u);
    EXPECT_EQ(all["cycles"][0]["reading"], 1);
    EXPECT_TRUE(all["minutes"].empty());
    const json since =
        json::parse(Get(Port, "/api/v1/history?since=2026-12-16T09:00:00.500Z").Body);
    ASSERT_EQ(since["cycles"].size(), 2u);
    EXPECT_EQ(since["cycles"][0]["reading"], 3);
    // An unescaped "+" of the offset reads as a space, and is taken.
    EXPECT_EQ(json::parse(Get(Port, "/api/v1/history?since=2026-12-16T10:00:00.500+01:00").Body),
              since);

    const THttpAnswer metrics = Get(Port, "/metrics");
    EXPECT_EQ(metrics.Header("content-type"), "text/plain; version=0.0.4; charset=utf-8");
    EXPECT_NE(metrics.Body.find("talvek_reading 3\n"), std::string::npos) << metrics.Body;
    EXPECT_NE(metrics.Body.find("talvek_cycles_total{status=\"no-data\"} 1\n"), std::string::npos);

    const json statistics = json::parse(Get(Port, "/api/v1/statistics").Body);
    EXPECT_EQ(statistics["counts"]["ok"], 3);
    EXPECT_EQ(statistics["since_start"]["max"], 3);
}

TEST_F(Serving, AnEventStreamClientGetsEveryPublishedCycleInOrder)
{
    THttpClient client(Port);
    client.Send(Simple("GET", "/api/v1/events"));
    const THttpAnswer head = client.ReadStreamHead();
    ASSERT_EQ(head.Status, 200);
    EXPECT_EQ(head.Header("content-type"), "text/event-stream");
    ExpectSecurityHeaders(head, "event stream");
    // The stream is registered before its head is written: every cycle
    // published from now on is sent.
    constexpr int Rows = 300;
    for (int i = 0; i < Rows; ++i)
        Server->Publish(Row(i));
    for (int i = 0; i < Rows; ++i) {
        const auto event = client.ReadEvent();
        ASSERT_TRUE(event) << "event " << i;
        const json cycle = json::parse(*event);
        ASSERT_EQ(cycle["reading"], i);
    }
    EXPECT_FALSE(client.ReadEvent(200ms)) << "one event per cycle";
}

TEST_F(Serving, IdleConnectionsAreClosedAfterTheTimeout)
{
    constexpr auto Timeout = 300ms;
    StartServer(Timeout);
    THttpClient silent(Port);
    THttpClient kept(Port);
    EXPECT_EQ(kept.Request("GET", "/metrics").Status, 200);
    const auto start = steady_clock::now();
    EXPECT_TRUE(silent.ReadUntilClosed(5s)) << "a connection without a request";
    EXPECT_TRUE(kept.ReadUntilClosed(5s)) << "a connection after its request";
    EXPECT_GE(steady_clock::now() - start, Timeout - 50ms);
    EXPECT_TRUE(Eventually([&] { return Server->Connections() == 0; }));
}

TEST_F(Serving, AtMost32ConnectionsAndTheWaitingOnesMakeRoom)
{
    std::vector<std::unique_ptr<THttpClient>> streams;
    for (std::size_t i = 0; i < TServeServer::MaxConnections; ++i) {
        streams.push_back(std::make_unique<THttpClient>(Port));
        streams.back()->Send(Simple("GET", "/api/v1/events"));
        ASSERT_EQ(streams.back()->ReadStreamHead().Status, 200) << "stream " << i;
    }
    EXPECT_EQ(Server->Connections(), TServeServer::MaxConnections);
    // Every connection streams: one more is told to come back later.
    const THttpAnswer busy = Get(Port, "/api/v1/current");
    EXPECT_EQ(busy.Status, 503);
    ExpectSecurityHeaders(busy, "too many connections");

    streams.pop_back();
    ASSERT_TRUE(Eventually([&] { return Server->Connections() < TServeServer::MaxConnections; }));
    // An idle connection takes the free place, and gives it up to the next.
    THttpClient idle(Port);
    Server->Publish(Row(1));
    EXPECT_EQ(Get(Port, "/api/v1/current").Status, 200);
    EXPECT_TRUE(idle.ReadUntilClosed(5s)) << "the idle connection made room";
    EXPECT_LE(Server->Connections(), TServeServer::MaxConnections);
}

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
        nanoseconds longest{0};
        std::thread meter([&] {
            for (int i = 1; i <= Rows; ++i) {
                const auto before = steady_clock::now();
                Server->Publish(Row(i));
                longest = std::max(longest, nanoseconds{steady_clock::now() - before});
                std::this_thread::sleep_for(50us);
            }
            publishing = false;
        });
        int asked = 0;
        while (publishing || asked == 0) {
            const auto before = steady_clock::now();
            const THttpAnswer current = Get(Port, "/api/v1/current");
            EXPECT_EQ(current.Status, 200);
            EXPECT_LT(steady_clock::now() - before, 1s);
            EXPECT_LE(Server->Connections(), TServeServer::MaxConnections);
            ++asked;
        }
        meter.join();
        EXPECT_LT(longest, 5ms);
        EXPECT_EQ(json::parse(Get(Port, "/api/v1/current").Body)["reading"], Rows);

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
    TServeServer first, second;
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
