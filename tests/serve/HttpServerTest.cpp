// The server on a real loopback socket, asked by real clients.
#include "Serving.h"

#include "serve/ReadingJson.h"
#include "serve/Routes.h"

#include <nlohmann/json.hpp>

namespace
{

using namespace std::chrono;
using namespace serve_test;
using nlohmann::json;

// Body goes out as it stands, so the caller writes the chunk framing: "1\r\na\r\n0\r\n\r\n" is one
// chunk of one byte, then the zero-length chunk that ends the body.
std::string Chunked(const std::string& Method, const std::string& Body)
{
    return Method +
           " /api/v1/current HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
           Body;
}

// One request sent as raw bytes, so that a case can also hold what no well-behaved client would
// send, and what its answer has to show.
struct FaultCase {
    const char* Name;
    std::string Request; // the bytes sent
    // Set where the request is a HEAD: its answer may announce a Content-Length, but no body
    // follows.
    bool Head;
    unsigned Status;
    // Null means that no Allow header is expected.
    const char* Allow; // the Allow header, where one is due
};

TEST_F(Serving, EveryAnswerOfTheTableWithItsSecurityHeaders)
{
    // Without a published cycle /api/v1/current answers 503, so the 200 cases need one first.
    Server->Publish(Row(1));
    // The padding alone is 9000 bytes, above the 8192 a head may have, so the request is refused
    // for its size and not for its path.
    const std::string big =
        "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(9000, 'a') +
        "\r\n\r\n";
    // In the since case %2B is an escaped "+", so the time is 10:00 at +01:00, which is 09:00 UTC.
    // The escaped line breaks decode to CR, LF, ESC and DEL, the bytes that the check on the body
    // below looks for. HEAD on the event stream gets a head only and opens no stream to read.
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
        {"POST", "POST /api/v1/current HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\n\r\nabc",
         false, 405, "GET, HEAD"},
        {"PUT", Simple("PUT", "/api/v1/current"), false, 405, "GET, HEAD"},
        {"DELETE", Simple("DELETE", "/api/v1/history"), false, 405, "GET, HEAD"},
        {"OPTIONS", Simple("OPTIONS", "/metrics"), false, 405, "GET, HEAD"},
        {"PATCH", Simple("PATCH", "/metrics"), false, 405, "GET, HEAD"},
        {"an unknown method", Simple("BREW", "/metrics"), false, 405, "GET, HEAD"},
        {"the page", Simple("GET", "/"), false, 200, nullptr},
        {"HEAD the page", Simple("HEAD", "/"), true, 200, nullptr},
        {"the page by a file name", Simple("GET", "/index.html"), false, 404, nullptr},
        {"an unknown path", Simple("GET", "/api/v1/nothing"), false, 404, nullptr},
        {"a file's path", Simple("GET", "/../../etc/passwd"), false, 404, nullptr},
        {"a path with escaped line breaks", Simple("GET", "/a%0D%0AX-Injected:%201%1B[2J%7Fb"),
         false, 404, nullptr},
        {"a chunked GET", Chunked("GET", "1\r\na\r\n0\r\n\r\n"), false, 400, nullptr},
        {"a chunked HEAD", Chunked("HEAD", "0\r\n\r\n"), true, 400, nullptr},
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
         "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 9000\r\n\r\n" +
             std::string(9000, 'b'),
         false, 413, nullptr},
    };
    for (const FaultCase& c : cases) {
        // A new connection for each case: bytes left over from a refused request, or a connection
        // closed after it, can't reach the next case.
        THttpClient client(Port);
        client.Send(c.Request);
        const THttpAnswer answer = client.ReadAnswer(c.Head);
        EXPECT_EQ(answer.Status, c.Status) << c.Name;
        ExpectSecurityHeaders(answer, c.Name);
        // A header that is expected to be missing is compared with an empty string, since a null
        // pointer can't be compared as text.
        EXPECT_EQ(answer.Header("allow"), c.Allow ? c.Allow : "") << c.Name;
        if (c.Head) {
            EXPECT_EQ(answer.Body, "") << c.Name;
        } else if (c.Status != 200) {
            EXPECT_EQ(answer.Header("content-type"), "text/plain; charset=utf-8") << c.Name;
            // One newline in all, and no control character before the last byte in the next check:
            // together they make the newline the last byte, so the refusal is a single line.
            EXPECT_EQ(std::count(answer.Body.begin(), answer.Body.end(), '\n'), 1) << c.Name;
            // What the request brought is told without its control characters.
            EXPECT_EQ(std::count_if(answer.Body.begin(), answer.Body.end() - 1,
                                    [](unsigned char Byte) { return Byte < 0x20 || Byte == 0x7f; }),
                      0)
                << c.Name << ": " << answer.Body;
        }
    }
    // A HEAD answer tells the length of the GET's body.
    const THttpAnswer get = Get(Port, "/api/v1/current");
    // Nothing is published between the GET and the HEAD, so both describe the same cycle and the
    // lengths can be compared.
    const THttpAnswer head = Get(Port, "/api/v1/current", "HEAD");
    EXPECT_EQ(head.Header("content-length"), std::to_string(get.Body.size()));
    EXPECT_EQ(head.Header("content-type"), "application/json");
}

TEST_F(Serving, TheAnswersCarryThePublishedCycles)
{
    // Asked before the first Publish: there is no current cycle to tell, which is a 503, while the
    // history is an empty but valid document.
    const THttpAnswer before = Get(Port, "/api/v1/current");
    EXPECT_EQ(before.Status, 503);
    ExpectSecurityHeaders(before, "before a cycle");
    EXPECT_EQ(json::parse(Get(Port, "/api/v1/history").Body),
              json::parse(R"({"cycles": [], "minutes": []})"));

    for (int i = 1; i <= 3; ++i)
        Server->Publish(Row(i));
    // A failed cycle after three good ones: it becomes the current one, and the request for it
    // still succeeds with 200, the failure being told in the JSON status.
    Server->Publish(Failed(Utc(2026, 12, 16, 9, 0, 1), TCycleStatus::NoData));
    const THttpAnswer current = Get(Port, "/api/v1/current");
    ASSERT_EQ(current.Status, 200);
    EXPECT_EQ(current.Header("content-type"), "application/json");
    EXPECT_EQ(json::parse(current.Body)["status"], "no-data");
    EXPECT_EQ(json::parse(current.Body)["time"], FormatLogTime(Utc(2026, 12, 16, 9, 0, 1)));

    const json all = json::parse(Get(Port, "/api/v1/history").Body);
    // Three good cycles and the failed one, oldest first. An ASSERT, because the next lines index
    // into the array.
    ASSERT_EQ(all["cycles"].size(), 4u);
    EXPECT_EQ(all["cycles"][0]["reading"], 1);
    EXPECT_TRUE(all["minutes"].empty());
    const json since =
        json::parse(Get(Port, "/api/v1/history?since=2026-12-16T09:00:00.500Z").Body);
    // Row 3 ended at 09:00:00.75 and the failed cycle at 09:00:01, so these two come after
    // 09:00:00.500; rows 1 and 2 are left out.
    ASSERT_EQ(since["cycles"].size(), 2u);
    EXPECT_EQ(since["cycles"][0]["reading"], 3);
    // An unescaped "+" of the offset reads as a space, and is taken.
    EXPECT_EQ(json::parse(Get(Port, "/api/v1/history?since=2026-12-16T10:00:00.500+01:00").Body),
              since);

    const THttpAnswer metrics = Get(Port, "/metrics");
    EXPECT_EQ(metrics.Header("content-type"), "text/plain; version=0.0.4; charset=utf-8");
    // The last cycle failed: no reading, but when the last good one ended.
    EXPECT_EQ(metrics.Body.find("\ntalvek_reading "), std::string::npos) << metrics.Body;
    // 1797411600 is 2026-12-16T09:00:00 UTC, and .75 is the end of row 3, the last good cycle. The
    // leading line break in the text ties the match to the start of a line, so that a comment line
    // naming the metric doesn't count as a sample.
    EXPECT_NE(metrics.Body.find("\ntalvek_last_good_cycle_timestamp_seconds 1797411600.75\n"),
              std::string::npos)
        << metrics.Body;
    EXPECT_NE(metrics.Body.find("talvek_cycles_total{status=\"no-data\"} 1\n"), std::string::npos);

    const json statistics = json::parse(Get(Port, "/api/v1/statistics").Body);
    // The failed cycle counts under its own status and not as ok. The good readings are 1, 2 and
    // 3, hence the maximum of 3.
    EXPECT_EQ(statistics["counts"]["ok"], 3);
    EXPECT_EQ(statistics["since_start"]["max"], 3);
}

TEST_F(Serving, AnEventStreamClientGetsEveryPublishedCycleInOrder)
{
    THttpClient client(Port);
    client.Send(Simple("GET", "/api/v1/events"));
    // Reads the head alone: a stream has no end that a full answer could be read up to.
    const THttpAnswer head = client.ReadStreamHead();
    ASSERT_EQ(head.Status, 200);
    EXPECT_EQ(head.Header("content-type"), "text/event-stream");
    ExpectSecurityHeaders(head, "event stream");
    // The stream is registered before its head is written: every cycle
    // published from now on is sent.
    constexpr int Rows = 300;
    // All 300 cycles are published before the client reads one, so the server has to hold or send
    // on what the client hasn't taken yet, without dropping or merging any.
    for (int i = 0; i < Rows; ++i)
        Server->Publish(Row(i));
    for (int i = 0; i < Rows; ++i) {
        const auto event = client.ReadEvent();
        ASSERT_TRUE(event) << "event " << i;
        const json cycle = json::parse(*event);
        // Stops at the first mismatch, since one lost event would shift every later one as well.
        ASSERT_EQ(cycle["reading"], i);
    }
    // Waits a little for a further event: a cycle sent twice at the end would show up here.
    EXPECT_FALSE(client.ReadEvent(200ms)) << "one event per cycle";
}

TEST_F(Serving, IdleConnectionsAreClosedAfterTheTimeout)
{
    constexpr auto Timeout = 300ms;
    // Comes before the clients are made, so that they connect to the server with the short
    // timeout.
    StartServer(Timeout);
    THttpClient silent(Port);
    THttpClient kept(Port);
    EXPECT_EQ(kept.Request("GET", "/metrics").Status, 200);
    const auto start = steady_clock::now();
    EXPECT_TRUE(silent.ReadUntilClosed(5s)) << "a connection without a request";
    EXPECT_TRUE(kept.ReadUntilClosed(5s)) << "a connection after its request";
    // The idle time of the second client began when its answer was sent, slightly before the clock
    // was read here; the 50 ms allow for that, so 250 ms is the least accepted.
    EXPECT_GE(steady_clock::now() - start, Timeout - 50ms);
    // A client can see the close before the server has taken the connection off its count, so the
    // count is polled.
    EXPECT_TRUE(Eventually([&] { return Server->Connections() == 0; }));

    // A head sent a line at a time gets no longer than one sent at once.
    THttpClient trickling(Port);
    const auto began = steady_clock::now();
    bool closed = !trickling.Send("GET /metrics HTTP/1.1\r\n");
    // A line goes out about every 50 ms. Were the 300 ms counted anew from each line, they would
    // never run out and the loop would end after 5 s with the connection open. The 11-byte lines
    // add up to some 1100 bytes in that time, far below 8 KiB, so the size limit can't be what
    // closes it.
    while (!closed && steady_clock::now() - began < 5s)
        closed = !trickling.Send("X-Slow: 1\r\n") || trickling.ReadUntilClosed(50ms);
    EXPECT_TRUE(closed);
    // Well above the 300 ms timeout to allow for a slow machine, and well below the 5 s at which
    // the loop gives up.
    EXPECT_LT(steady_clock::now() - began, 2s);
}

TEST_F(Serving, AtMost32ConnectionsAndTheWaitingOnesMakeRoom)
{
    std::vector<std::unique_ptr<THttpClient>> streams;
    for (std::size_t i = 0; i < TServeServer::MaxConnections; ++i) {
        streams.push_back(std::make_unique<THttpClient>(Port));
        streams.back()->Send(Simple("GET", "/api/v1/events"));
        // Reading the head makes sure that this connection is already a stream before the next one
        // is opened; one still without a request would count as idle and could be closed to make
        // room.
        ASSERT_EQ(streams.back()->ReadStreamHead().Status, 200) << "stream " << i;
    }
    EXPECT_EQ(Server->Connections(), TServeServer::MaxConnections);
    // Every connection streams: one more is told to come back later.
    const THttpAnswer busy = Get(Port, "/api/v1/current");
    EXPECT_EQ(busy.Status, 503);
    ExpectSecurityHeaders(busy, "too many connections");

    // Destroying the client closes its socket. The server notices this a little later, hence the
    // polling.
    streams.pop_back();
    ASSERT_TRUE(Eventually([&] { return Server->Connections() < TServeServer::MaxConnections; }));
    // An idle connection takes the free place, and gives it up to the next.
    THttpClient idle(Port);
    // With no cycle published the next request would get 503 as well, and couldn't be told from a
    // refusal for lack of room.
    Server->Publish(Row(1));
    EXPECT_EQ(Get(Port, "/api/v1/current").Status, 200);
    EXPECT_TRUE(idle.ReadUntilClosed(5s)) << "the idle connection made room";
    EXPECT_LE(Server->Connections(), TServeServer::MaxConnections);
}

struct RoomCase {
    const char* Name;
    const char* Path;
    std::size_t Room; // the bytes of body the server can take on
    unsigned Status;
};

// An answer is made where the server has room for its body, the history's
// as its bound counts it, and is 503 with Retry-After otherwise; an event
// stream holds no body.
TEST(ServeAnswerRoom, AnAnswerWithoutRoomIsToldToComeBack)
{
    TReadingHistory history;
    for (int i = 0; i < 1000; ++i)
        history.Add(Row(i));
    TFieldSpan field;
    // The bound is computed from the rows without making the body, which may turn out shorter. One
    // byte less than the bound is therefore already a refusal.
    const std::size_t bound =
        HistoryJsonBound(history.RowsAfter(std::nullopt), history.MinutesAfter(std::nullopt));
    // The largest std::size_t stands for unlimited room, so the file comes back whole and its
    // exact size is the limit for the cases below.
    const std::size_t script =
        Answer({"/page.js", {}}, history, field, "test", std::size_t(-1)).Body.size();
    // Each limit is tried at the exact value and one byte below it, which catches a comparison
    // that is off by one.
    const RoomCase cases[] = {
        {"the history with room for its bound", "/api/v1/history", bound, 200},
        {"the history without", "/api/v1/history", bound - 1, 503},
        {"a file with room for it", "/page.js", script, 200},
        {"a file without", "/page.js", script - 1, 503},
        {"the events", "/api/v1/events", 0, 200},
    };
    for (const RoomCase& c : cases) {
        // Answer is called directly, without a socket, so the room can be set to the byte.
        const TReply reply = Answer({c.Path, {}}, history, field, "test", c.Room);
        EXPECT_EQ(reply.Status, c.Status) << c.Name;
        EXPECT_EQ(reply.RetryAfter, c.Status == 503 ? 1u : 0u) << c.Name;
        // What is made fits the room, but for a refusal's one line.
        EXPECT_LE(reply.Body.size(), std::max<std::size_t>(c.Room, 100)) << c.Name;
    }
}

struct HostCase {
    const char* Name;
    std::string Head;                  // the request's line and headers, without the blank line
    unsigned Loopback, EveryInterface; // the status from a meter bound so
};

// A page of another site that has its name resolve to 127.0.0.1 sends its
// own name as the Host: a meter that only this machine reaches answers
// only its own names. One reachable from the network takes any.
TEST(ServeHosts, ALoopbackMeterAnswersOnlyRequestsForALoopbackHost)
{
    const std::string get = "GET /metrics HTTP/1.1\r\n";
    // The name is compared without regard to case and as a whole, so a loopback name at the start
    // of a longer one doesn't count, and what follows the colon has to be a port. Two Hosts, or
    // none in HTTP/1.1, are malformed requests and get 400 however the server is bound; HTTP/1.0
    // doesn't require the header.
    const HostCase cases[] = {
        {"127.0.0.1", get + "Host: 127.0.0.1", 200, 200},
        {"127.0.0.1 with a port", get + "Host: 127.0.0.1:9417", 200, 200},
        {"another 127 address", get + "Host: 127.8.9.10:1", 200, 200},
        {"localhost", get + "Host: localhost", 200, 200},
        {"localhost with a port", get + "Host: LocalHost:9417", 200, 200},
        {"[::1]", get + "Host: [::1]", 200, 200},
        {"[::1] with a port", get + "Host: [::1]:9417", 200, 200},
        {"a name", get + "Host: attacker.example", 421, 200},
        {"a name with a port", get + "Host: attacker.example:9417", 421, 200},
        {"a name under localhost", get + "Host: localhost.attacker.example", 421, 200},
        {"a name that starts as a loopback address", get + "Host: 127.0.0.1.attacker.example", 421,
         200},
        {"another address", get + "Host: 192.0.2.1:9417", 421, 200},
        {"another IPv6 address", get + "Host: [::2]:9417", 421, 200},
        {"a loopback address with a port that is none", get + "Host: 127.0.0.1:x", 421, 200},
        {"an empty Host", get + "Host: ", 421, 200},
        {"two Hosts", get + "Host: 127.0.0.1\r\nHost: attacker.example", 400, 400},
        {"HTTP/1.1 without a Host", "GET /metrics HTTP/1.1", 400, 400},
        {"HTTP/1.0 without a Host", "GET /metrics HTTP/1.0", 200, 200},
        {"HTTP/1.0 with a name", "GET /metrics HTTP/1.0\r\nHost: attacker.example", 421, 200},
    };
    // Port 0 lets the system choose a free port, which server.Port() then tells. The first
    // character tells the two addresses apart: "1" for loopback, "[" for every interface.
    for (const char* bound : {"127.0.0.1:0", "[::]:0"}) {
        const bool loopback = bound[0] == '1';
        // No cycle is published here: /metrics answers 200 without one, so the status depends on
        // the Host alone.
        TServeServer server("test");
        TServeAddress address;
        std::string error;
        ASSERT_TRUE(ParseServeAddress(bound, address, error)) << error;
        ASSERT_TRUE(server.Start(address, error)) << error;
        for (const HostCase& c : cases) {
            THttpClient client(server.Port());
            client.Send(c.Head + "\r\n\r\n");
            const THttpAnswer answer = client.ReadAnswer(false);
            const std::string what = std::string(bound) + ", " + c.Name;
            EXPECT_EQ(answer.Status, loopback ? c.Loopback : c.EveryInterface) << what;
            ExpectSecurityHeaders(answer, what);
            if (answer.Status != 200) {
                EXPECT_EQ(answer.Header("content-type"), "text/plain; charset=utf-8") << what;
                // After a refusal the server closes the connection, so no further request can
                // follow on it.
                EXPECT_TRUE(client.ReadUntilClosed(5s)) << what << ": the connection ends";
            }
        }
    }
}

struct KeepAliveCase {
    const char* Name;
    std::string Request;
    // Empty where no header is expected: an HTTP/1.1 connection stays open by default, so keeping
    // it needs no word.
    const char* Connection; // the answer's Connection header
    bool KeptOpen;
};

// A client of HTTP/1.0 keeps the connection only where the answer says so.
TEST_F(Serving, AConnectionIsKeptWhereTheClientWantsItAndTheAnswerSaysSo)
{
    const KeepAliveCase cases[] = {
        {"HTTP/1.0 keep-alive", "GET /metrics HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
         "keep-alive", true},
        {"HTTP/1.0", "GET /metrics HTTP/1.0\r\n\r\n", "close", false},
        {"HTTP/1.1", Simple("GET", "/metrics"), "", true},
        {"HTTP/1.1 close", "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
         "close", false},
    };
    for (const KeepAliveCase& c : cases) {
        THttpClient client(Port);
        client.Send(c.Request);
        const THttpAnswer first = client.ReadAnswer(false);
        EXPECT_EQ(first.Status, 200) << c.Name;
        EXPECT_EQ(first.Header("connection"), c.Connection) << c.Name;
        if (c.KeptOpen) {
            // A second answer on the same connection shows that it really is open, whatever the
            // header said. The first answer has been read in full by now, so the two can't be
            // mixed up.
            client.Send(c.Request);
            EXPECT_EQ(client.ReadAnswer(false).Status, 200) << c.Name << ": a second request";
        } else {
            EXPECT_TRUE(client.ReadUntilClosed(5s)) << c.Name;
        }
    }
}

// "[::]" is every interface: an IPv4 client is answered too.
TEST(ServeAddresses, EveryInterfaceTakesIpv4ClientsToo)
{
    TServeServer server("test");
    TServeAddress address;
    std::string error;
    // Whether an IPv6 socket also takes IPv4 clients depends on its IPV6_V6ONLY option, whose
    // default differs between systems; this test fails where the option is left on.
    ASSERT_TRUE(ParseServeAddress("[::]:0", address, error)) << error;
    ASSERT_TRUE(server.Start(address, error)) << error;
    // Gives /api/v1/current a cycle to tell; without one the answer would be 503 even though the
    // client got through.
    server.Publish(Row(3));
    const THttpAnswer answer = Get(server.Port(), "/api/v1/current");
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(json::parse(answer.Body)["reading"], 3);
}

} // namespace
