// What the server holds for its clients: threads and descriptors, read
// from /proc, come back to where they were once the clients are gone.
#include "Serving.h"

#include "serve/ReadingJson.h"
#include "serve/RequestTarget.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A week of minutes and an hour of cycles a quarter of a second apart, the
// longest history the meter keeps at its rate, with readings of all their
// digits; the time the next cycle ends.
TTime FillHistory(TServeServer& Server)
{
    const auto publish = [&](const TLogRow& Row) {
        while (!Server.Publish(Row))
            std::this_thread::sleep_for(1ms); // the ring is full until the server takes it
    };
    const auto start = Utc(2026, 12, 9, 10, 0, 0);
    for (int i = 0; i < 7 * 24 * 60; ++i)
        publish(Good(start + minutes{i}, 50 + std::sin(i)));
    const auto hour = start + days{7};
    // And the first cycle of the next minute: the history keeps whole
    // minutes of rows, so until another minute begins, the week's last row
    // would still be among the rows, a minute before the hour's first.
    constexpr int Rows = 4 * 3600 + 1;
    for (int i = 0; i < Rows; ++i)
        publish(Good(hour + milliseconds{250 * i}, 50 + std::sin(i) / 7));
    return hour + milliseconds{250 * Rows};
}

// What one client that asks for the whole history came to: its tries,
// the 503s among them with Retry-After: 1 (and those of them that were not
// one line of text with the security headers, keeping the connection), and
// the history it got, or why it got none.
struct THistoryFetch {
    bool Whole = false;
    int Tries = 0, Deferred = 0, DeferredAmiss = 0;
    std::size_t Cycles = 0, Minutes = 0;
    std::string Failure;
};

constexpr std::size_t HistoryClients = TServeServer::MaxConnections;
constexpr std::size_t SlowPiece = 32 * 1024;
constexpr auto SlowPause = 10ms;
constexpr auto FetchWithin = 90s;

// The answer is the history whole: JSON, its cycles a quarter of a second
// apart, its minutes one after another up to the minute the cycles begin.
std::string HistoryFault(const std::string& Body, THistoryFetch& Fetch)
{
    const json history = json::parse(Body, nullptr, false);
    if (history.is_discarded())
        return "not JSON";
    const json& cycles = history["cycles"];
    const json& minutes = history["minutes"];
    Fetch.Cycles = cycles.size();
    Fetch.Minutes = minutes.size();
    if (cycles.empty() || minutes.empty())
        return "no cycles or no minutes";
    const auto timeOf = [](const json& Item) {
        return ParseIsoTime(Item["time"].get<std::string>()).value_or(TTime{});
    };
    for (std::size_t i = 1; i < cycles.size(); ++i)
        if (timeOf(cycles[i]) - timeOf(cycles[i - 1]) != 250ms)
            return "cycle " + std::to_string(i) + " does not follow the one before";
    for (std::size_t i = 1; i < minutes.size(); ++i)
        if (timeOf(minutes[i]) - timeOf(minutes[i - 1]) != 1min)
            return "minute " + std::to_string(i) + " does not follow the one before";
    if (timeOf(minutes.back()) + 1min != floor<std::chrono::minutes>(timeOf(cycles.front())))
        return "the minutes do not end where the cycles begin";
    return "";
}

// Asks for the history, reading each answer slowly, again after each 503
// for as long as it says, until it has a whole one.
THistoryFetch FetchHistorySlowly(std::uint16_t Port, std::mutex& Checking)
{
    THistoryFetch fetch;
    const auto until = steady_clock::now() + FetchWithin;
    std::unique_ptr<THttpClient> client;
    while (steady_clock::now() < until) {
        THttpAnswer answer;
        try {
            if (!client)
                client = std::make_unique<THttpClient>(Port, int(SlowPiece));
            ++fetch.Tries;
            if (client->Send(Simple("GET", "/api/v1/history")))
                answer = client->ReadAnswerSlowly(
                    SlowPiece, SlowPause, duration_cast<milliseconds>(until - steady_clock::now()));
        } catch (const std::exception&) {
        }
        if (answer.Status == 200) {
            // One client's answer parsed at a time, for the memory it takes.
            const std::lock_guard lock(Checking);
            fetch.Failure = HistoryFault(answer.Body, fetch);
            fetch.Whole = fetch.Failure.empty();
            return fetch;
        }
        if (answer.Status == 503 && answer.Header("retry-after") == "1") {
            ++fetch.Deferred;
            fetch.DeferredAmiss += !answer.KeepAlive ||
                                   answer.Header("content-type") != "text/plain; charset=utf-8" ||
                                   answer.Header("x-content-type-options") != "nosniff" ||
                                   std::count(answer.Body.begin(), answer.Body.end(), '\n') != 1;
        }
        if (answer.Status != 503 || !answer.KeepAlive)
            client.reset(); // closed, or to be closed: a new connection
        std::this_thread::sleep_for(answer.Status == 503 ? 1s : 100ms);
    }
    fetch.Failure = "no whole answer within " + std::to_string(FetchWithin.count()) + " s";
    return fetch;
}

// The clients, in a process of their own so that what they take does not
// count as the server's: they wait for the port on In and write a line
// for each client to Out.
[[noreturn]] void RunHistoryClients(int In, int Out)
{
    std::uint16_t port = 0;
    if (read(In, &port, sizeof port) != sizeof port)
        _exit(1);
    std::mutex checking;
    std::vector<THistoryFetch> fetches(HistoryClients);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < HistoryClients; ++i)
        threads.emplace_back([&, i] { fetches[i] = FetchHistorySlowly(port, checking); });
    for (std::thread& thread : threads)
        thread.join();
    std::ostringstream lines;
    for (const THistoryFetch& f : fetches)
        lines << f.Whole << ' ' << f.Tries << ' ' << f.Deferred << ' ' << f.DeferredAmiss << ' '
              << f.Cycles << ' ' << f.Minutes << ' ' << f.Failure << '\n';
    const std::string text = lines.str();
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t written = write(Out, text.data() + at, text.size() - at);
        if (written <= 0)
            _exit(1);
        at += std::size_t(written);
    }
    _exit(0);
}

// What comes on Descriptor until it closes, or until Within passes.
std::string ReadAll(int Descriptor, std::chrono::milliseconds Within)
{
    std::string text;
    const auto until = steady_clock::now() + Within;
    for (;;) {
        const auto left = duration_cast<milliseconds>(until - steady_clock::now());
        pollfd ready{Descriptor, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, int(left.count())) <= 0)
            return text;
        char piece[4096];
        const ssize_t got = read(Descriptor, piece, sizeof piece);
        if (got <= 0)
            return text;
        text.append(piece, std::size_t(got));
    }
}

// As many clients as the server takes each ask for the longest history and
// read it slowly, while the meter publishes: the server holds at most
// MaxAnswerBytes of answers for them, telling the others to come back in a
// second, so that its memory grows by at most 32 MB; each client gets the
// whole history in the end, and every row published meanwhile is kept.
TEST(ServeManyHistories, SlowClientsOfTheWholeHistoryTakeTurnsWithinTheMemoryBound)
{
#ifdef TALVEK_SANITIZED
    GTEST_SKIP() << "the sanitizers' allocator keeps what is freed for a while, so resident "
                    "memory tells nothing of the server's own, and their checks make a week "
                    "of history too slow to write 32 times over; the build for use holds it";
#endif
    // Forked before the server's thread, so that the clients' process has
    // no threads but its own.
    int toClients[2], fromClients[2];
    ASSERT_EQ(pipe(toClients), 0);
    ASSERT_EQ(pipe(fromClients), 0);
    const pid_t clients = fork();
    ASSERT_GE(clients, 0);
    if (clients == 0) {
        close(toClients[1]);
        close(fromClients[0]);
        RunHistoryClients(toClients[0], fromClients[1]);
    }
    close(toClients[0]);
    close(fromClients[1]);
    struct TReap {
        pid_t Pid;
        int In, Out;
        ~TReap()
        {
            close(In);
            close(Out);
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
    } reap{clients, toClients[1], fromClients[0]};

    TServeServer server("test");
    std::string error;
    ASSERT_TRUE(server.Start(TServeAddress{}, error)) << error;
    const TTime next = FillHistory(server);
    const THttpAnswer full = Get(server.Port(), "/api/v1/history");
    ASSERT_EQ(full.Status, 200);
    // As many as the server takes would pass 32 MB three times over.
    ASSERT_GT(full.Body.size() * HistoryClients, 3 * std::size_t{32 << 20});
    RecordProperty("history_bytes", std::to_string(full.Body.size()));

    const long before = StatusKiB("VmRSS");
    ResetMemoryPeak();
    const std::uint16_t port = server.Port();
    ASSERT_EQ(write(reap.In, &port, sizeof port), ssize_t(sizeof port));

    std::atomic<bool> loading{true};
    int published = 0, dropped = 0;
    std::thread meter([&] {
        while (loading) {
            const TLogRow row = Good(next + milliseconds{250 * published}, 60 + published);
            dropped += !server.Publish(row);
            ++published;
            std::this_thread::sleep_for(50ms);
        }
    });
    const std::string results = ReadAll(reap.Out, FetchWithin + 10s);
    loading = false;
    meter.join();
    const long growth = StatusKiB("VmHWM") - before;
    RecordProperty("peak_growth_kib", std::to_string(growth));
    EXPECT_LE(growth, 32 * 1024);

    std::istringstream lines(results);
    std::size_t whole = 0;
    int tries = 0, deferred = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        THistoryFetch f;
        fields >> f.Whole >> f.Tries >> f.Deferred >> f.DeferredAmiss >> f.Cycles >> f.Minutes;
        std::getline(fields >> std::ws, f.Failure);
        EXPECT_TRUE(f.Whole) << f.Failure << " (" << f.Tries << " tries)";
        EXPECT_EQ(f.DeferredAmiss, 0) << "a 503 for the answers' memory is a line of text "
                                         "and keeps the connection";
        // A week, but for the minutes that left it meanwhile.
        EXPECT_GE(f.Cycles + 240 * f.Minutes, 240u * (7 * 24 * 60 - 10)) << "a week";
        whole += f.Whole;
        tries += f.Tries;
        deferred += f.Deferred;
    }
    EXPECT_EQ(whole, HistoryClients) << results;
    EXPECT_GT(deferred, 0) << "the clients came in turns";
    RecordProperty("tries", std::to_string(tries));
    RecordProperty("deferred", std::to_string(deferred));

    // The meter's rows went on all along.
    EXPECT_GT(published, 0);
    EXPECT_EQ(dropped, 0);
    const THttpAnswer current = Get(server.Port(), "/api/v1/current");
    EXPECT_EQ(current.Body,
              CycleJson(Good(next + milliseconds{250 * (published - 1)}, 60 + published - 1)));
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
