// The real program serving its readings over HTTP while it measures: what
// it serves is what it records, and what cannot be served is refused at
// start.
#include "e2e/FieldFeed.h"
#include "e2e/HeadlessMeter.h"
#include "e2e/RealMeter.h"
#include "support/Spawn.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <regex>
#include <sstream>
#include <thread>

namespace
{

using namespace std::chrono_literals;

class ServingMeter : public HeadlessMeter
{
protected:
    static std::string Get(const std::string& Url)
    {
        return OutputOf({"curl", "-sS", "--max-time", "5", Url});
    }
};

// A metric's value in a scrape; NaN when it is not there.
double MetricValue(const std::string& Scrape, const std::string& Name)
{
    std::istringstream lines(Scrape);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(Name + " ", 0) == 0)
            return std::stod(line.substr(Name.size() + 1));
    return std::nan("");
}

// The last cycle as the API and the metrics give it is a row of the record:
// the same time, reading, digits, unit, range, calibration and status.
TEST_F(ServingMeter, ServesTheRowsItRecords)
{
    const std::string address = StartServing(581);
    ASSERT_FALSE(address.empty()) << Contents(ErrorFile);
    const std::string url = "http://" + address + "/";
    for (int round = 0; round < 3; ++round) {
        const nlohmann::json current = nlohmann::json::parse(Get(url + "api/v1/current"));
        const std::string scrape = Get(url + "metrics");
        std::this_thread::sleep_for(300ms);
        const std::vector<RecordRow> rows = RowsSoFar();
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const RecordRow& Row) {
            return Row[Time] == current["time"].get<std::string>();
        });
        ASSERT_NE(row, rows.end()) << current.dump();
        EXPECT_EQ(current["reading"].get<double>(), std::stod((*row)[ReadingColumn]));
        EXPECT_EQ(current["shown"], (*row)[Shown]);
        EXPECT_EQ(current["unit"], (*row)[Unit]);
        EXPECT_EQ(current["range"].get<int>(), std::stoi((*row)[Range]));
        EXPECT_TRUE(current["frequency"].is_null());
        EXPECT_EQ(current["calibration"].get<double>(), std::stod((*row)[Calibration]));
        EXPECT_EQ(current["status"], (*row)[Status]);

        // The scrape names its cycle by the time of its block's end.
        const double stamp = MetricValue(scrape, "talvek_last_cycle_timestamp_seconds");
        const auto scraped = std::find_if(rows.begin(), rows.end(), [&](const RecordRow& Row) {
            return Milliseconds(Row[Time]) == std::llround(stamp * 1000);
        });
        ASSERT_NE(scraped, rows.end()) << scrape;
        EXPECT_EQ(MetricValue(scrape, "talvek_reading"), std::stod((*scraped)[ReadingColumn]));
        EXPECT_EQ(MetricValue(scrape, "talvek_range_full_scale"), 100);
        EXPECT_EQ(MetricValue(scrape, "talvek_calibration_factor"), 1);
    }
    EXPECT_EQ(EndBy(SIGTERM), 0);
}

// A port that another program holds, or a value that is no address, is
// named on the first line of standard error, with exit code 2 and no
// record begun; an address open to the network is served with a warning.
TEST_F(ServingMeter, RefusesWhatItCannotServeAndWarnsOfTheNetwork)
{
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    socklen_t length = sizeof address;
    getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string held = std::to_string(ntohs(address.sin_port));

    const struct {
        std::string Value;
        const char* FirstLine;
    } refusals[] = {
        {held, "talvek: --serve: "},
        {"127.0.0.1:" + held, "talvek: --serve: "},
        {"70000", "talvek: --serve: "},
        {"localhost:8080", "talvek: --serve: "},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.Value);
        const RunResult run = RunCaptured(
            {"env", "-u", "DISPLAY", ProgramUnderTest(), "--serve", refusal.Value, "--log", Log});
        EXPECT_EQ(run.Exit, 2);
        EXPECT_EQ(run.Err.rfind(refusal.FirstLine, 0), 0u) << run.Err;
        EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
        EXPECT_FALSE(std::filesystem::exists(Log));
    }
    close(holder);

    Options = {"--serve", "0.0.0.0:0", "--log", Log};
    StartHeadless();
    std::string lines;
    for (int i = 0; i < 50 && std::count(lines.begin(), lines.end(), '\n') < 2; ++i) {
        std::this_thread::sleep_for(100ms);
        lines = Contents(ErrorFile);
    }
    EXPECT_TRUE(std::regex_search(
        lines, std::regex(R"(^talvek: serving http://0\.0\.0\.0:\d+/\ntalvek: warning: )")))
        << lines;
    EXPECT_EQ(EndBy(SIGTERM), 0);
}

// Entries of a folder of /proc of the program: its threads or descriptors.
std::size_t EntriesOf(pid_t Pid, const char* What)
{
    std::size_t count = 0;
    std::error_code error;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(Pid) + "/" + What, error))
        ++count;
    return count;
}

// A connection to the meter's port, with nothing read from it.
int Connect(int Port, const std::string& Request)
{
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    // A small window, so that a client that never reads backs up soon.
    const int small = 4096;
    setsockopt(client, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(Port));
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(client);
        return -1;
    }
    if (!Request.empty()) [[maybe_unused]]
        const auto sent = send(client, Request.data(), Request.size(), 0);
    return client;
}

// 40 connections that say nothing and 10 event-stream clients that never
// read, held for 12 s while the meter measures: it keeps the block's
// rhythm, answers the last cycle within a second all along, and has as many
// threads and descriptors as before once they are gone.
TEST_F(ServingMeter, KeepsItsRhythmWhileClientsHoldOnAndNeverRead)
{
    const std::string address = StartServing(581);
    ASSERT_FALSE(address.empty()) << Contents(ErrorFile);
    const std::string url = "http://" + address + "/";
    const int port = std::stoi(address.substr(address.rfind(':') + 1));
    // env has become the program.
    const pid_t meter = Meter;
    Get(url + "metrics");
    const std::size_t threads = EntriesOf(meter, "task"), descriptors = EntriesOf(meter, "fd");

    const std::size_t rowsBefore = RowsSoFar().size();
    std::vector<int> clients;
    for (int i = 0; i < 40; ++i)
        clients.push_back(Connect(port, ""));
    for (int i = 0; i < 10; ++i)
        clients.push_back(Connect(port, "GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    for (int second = 0; second < 12; ++second) {
        const auto asked = std::chrono::steady_clock::now();
        const std::string current = Get(url + "api/v1/current");
        const auto took = std::chrono::steady_clock::now() - asked;
        EXPECT_NE(current.find("\"status\""), std::string::npos) << current;
        EXPECT_LT(took, 1s);
        std::this_thread::sleep_for(1s - took);
    }
    const std::vector<RecordRow> rows = RowsSoFar();
    for (int client : clients)
        if (client >= 0)
            close(client);

    ASSERT_GT(rows.size(), rowsBefore + 40);
    const double blockMs = 40002.0 / 176400.0 * 1000.0;
    // The time from each row to the next, in blocks. On a busy machine
    // PipeWire's graph now and then runs a cycle late and its source skips,
    // which costs the meter a block whatever its clients do: at most two
    // such intervals (of one and a half blocks or more) are left out, and
    // the others keep the rhythm within 2 %. Clients that held the meter up
    // would lengthen every cycle, or many.
    std::vector<double> intervals;
    for (std::size_t i = rowsBefore + 1; i < rows.size(); ++i)
        intervals.push_back(double(Milliseconds(rows[i][Time]) - Milliseconds(rows[i - 1][Time])) /
                            blockMs);
    std::sort(intervals.begin(), intervals.end());
    const auto late = std::count_if(intervals.begin(), intervals.end(),
                                    [](double Blocks) { return Blocks >= 1.5; });
    EXPECT_LE(late, 2) << "cycles that took a block or more longer than a block";
    intervals.resize(intervals.size() - std::size_t(std::min<long>(late, 2)));
    const double period =
        std::accumulate(intervals.begin(), intervals.end(), 0.0) / double(intervals.size());
    RecordProperty("PeriodPerBlockTimes10000", int(period * 10000));
    EXPECT_LE(period, 1.02);
    // The server lets go of what the clients held.
    std::size_t threadsAfter = 0, descriptorsAfter = 0;
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(100ms);
        threadsAfter = EntriesOf(meter, "task");
        descriptorsAfter = EntriesOf(meter, "fd");
        if (threadsAfter <= threads && descriptorsAfter <= descriptors)
            break;
    }
    // No more than before: the count before may still hold the socket of
    // the request just answered, which the server closes a moment later.
    EXPECT_LE(threadsAfter, threads);
    EXPECT_LE(descriptorsAfter, descriptors);
    EXPECT_EQ(EndBy(SIGTERM), 0);
}

// A field of /proc/PID/status, in kB: VmRSS the resident memory now,
// VmHWM its peak since ResetPeak.
long StatusKiB(pid_t Pid, const std::string& Field)
{
    std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(Field + ":", 0) == 0)
            return std::stol(line.substr(Field.size() + 1));
    return -1;
}
void ResetPeak(pid_t Pid)
{
    std::ofstream("/proc/" + std::to_string(Pid) + "/clear_refs") << "5";
}

struct Flooded {
    std::string Answer; // what the meter sent back
    std::size_t Sent = 0;
    bool Closed = false; // the meter closed the connection
};

// Sends Head, then Piece again and again until Bytes are sent, the meter
// closes or Within passes, reading what it answers the while.
Flooded Flood(int Port, const std::string& Head, const std::string& Piece, std::size_t Bytes,
              std::chrono::milliseconds Within)
{
    Flooded flooded;
    const int client = Connect(Port, "");
    if (client < 0)
        return flooded;
    fcntl(client, F_SETFL, O_NONBLOCK);
    std::string block;
    while (block.size() < 64 * 1024)
        block += Piece;
    std::string_view pending = Head;
    const auto until = std::chrono::steady_clock::now() + Within;
    bool sending = true;
    while (!flooded.Closed && std::chrono::steady_clock::now() < until) {
        pollfd fd{client, short(POLLIN | (sending ? POLLOUT : 0)), 0};
        poll(&fd, 1, 100);
        if (fd.revents & (POLLIN | POLLHUP | POLLERR)) {
            char piece[4096];
            const ssize_t got = recv(client, piece, sizeof piece, 0);
            if (got > 0)
                flooded.Answer.append(piece, std::size_t(got));
            else if (got == 0 || errno != EAGAIN)
                flooded.Closed = true;
        }
        if (sending && (fd.revents & POLLOUT)) {
            if (pending.empty())
                pending = block;
            const std::size_t room = std::min(pending.size(), Bytes - flooded.Sent);
            const ssize_t sent = send(client, pending.data(), room, MSG_NOSIGNAL);
            if (sent > 0) {
                pending.remove_prefix(std::size_t(sent));
                flooded.Sent += std::size_t(sent);
                sending = flooded.Sent < Bytes;
            } else if (errno != EAGAIN) {
                sending = false;
            }
        }
    }
    close(client);
    return flooded;
}

// One client sends requests that never end (a chunk's extension, a
// trailer, a header line) for as long as the meter takes them: each is
// answered and cut off, the meter's memory grows by at most 32 MB over
// them all, and it goes on measuring and answering.
TEST_F(ServingMeter, RequestsThatNeverEndNeitherGrowTheMeterNorStopIt)
{
    const std::string address = StartServing(581);
    ASSERT_FALSE(address.empty()) << Contents(ErrorFile);
    const std::string url = "http://" + address + "/";
    const int port = std::stoi(address.substr(address.rfind(':') + 1));
    const pid_t meter = Meter; // env has become the program
    Get(url + "api/v1/history");
    const std::size_t rowsBefore = RowsSoFar().size();
    const long before = StatusKiB(meter, "VmRSS");
    ResetPeak(meter);

    const std::string get = "GET /api/v1/current HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const std::string chunked = "Transfer-Encoding: chunked\r\n\r\n";
    const struct {
        const char* Name;
        std::string Head, Piece;
        const char* Status;
    } cases[] = {
        {"a chunk's extension", get + chunked + "1;a=", "b", "400"},
        {"a trailer", get + chunked + "0\r\nX-Trailer: ", "b", "400"},
        {"a chunked POST's extension",
         "POST /api/v1/current HTTP/1.1\r\nHost: 127.0.0.1\r\n" + chunked + "1;a=", "b", "405"},
        {"a header line", get + "X-Long: ", "b", "431"},
        {"headers", get, "X-Many: 1\r\n", "431"},
    };
    constexpr std::size_t Bytes = 200 << 20;
    for (const auto& c : cases) {
        const Flooded flooded = Flood(port, c.Head, c.Piece, Bytes, 20s);
        EXPECT_EQ(flooded.Answer.rfind(std::string("HTTP/1.1 ") + c.Status + " ", 0), 0u)
            << c.Name << ": " << flooded.Answer;
        EXPECT_TRUE(flooded.Closed) << c.Name;
        EXPECT_LT(flooded.Sent, Bytes) << c.Name;
    }
    const long growth = StatusKiB(meter, "VmHWM") - before;
    RecordProperty("PeakGrowthKiB", int(growth));
    EXPECT_LE(growth, 32 * 1024);

    EXPECT_TRUE(AwaitRows(rowsBefore, 5, IsOk));
    const nlohmann::json current = nlohmann::json::parse(Get(url + "api/v1/current"));
    EXPECT_EQ(current["status"], "ok");
    EXPECT_EQ(EndBy(SIGTERM), 0);
}

// The spectrum of five seconds of blocks that followed each other: the fed
// tone's frequency and field, made on the server's thread from the blocks
// the cycles handed over.
TEST_F(ServingMeter, ServesTheSpectrumOfTheBlocksThatFollowed)
{
    ASSERT_TRUE(Audio.Start());
    // Mains of two grids 0.2 Hz apart, which only the 10-s look tells
    // apart, and a tone of its own.
    const std::vector<FieldTone> tones = {{49.9, 30}, {50.1, 20}, {150, 40}};
    Audio.Feed(FeedArguments({tones}));
    Options = {"--serve", "0", "--log", Log};
    StartHeadless();
    static const std::regex serving(R"(^talvek: serving http://(127\.0\.0\.1:\d+)/\n)");
    std::string lines;
    std::smatch m;
    for (int i = 0; i < 100; ++i) {
        lines = Contents(ErrorFile);
        if (std::regex_search(lines, m, serving))
            break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(m.empty()) << Contents(ErrorFile);
    const std::string url = "http://" + m.str(1) + "/";

    // The longest look whole: ten seconds of blocks that followed each
    // other (a block the server delayed begins the span anew, and a loaded
    // machine may delay one).
    ASSERT_TRUE(AwaitRows(0, 44, IsOk, 40s)) << Contents(ErrorFile);
    for (int tries = 0; tries < 120; ++tries) {
        const nlohmann::json span =
            nlohmann::json::parse(Get(url + "api/v1/spectrum?seconds=10"), nullptr, false);
        if (span.is_object() && span["seconds"].get<double>() > 9.5)
            break;
        std::this_thread::sleep_for(250ms);
    }
    const pid_t meter = Meter; // env has become the program
    const long before = StatusKiB(meter, "VmRSS");
    ResetPeak(meter);

    const nlohmann::json look =
        nlohmann::json::parse(Get(url + "api/v1/spectrum?seconds=5"), nullptr, false);
    ASSERT_TRUE(look.is_object()) << Contents(ErrorFile);
    EXPECT_GT(look["seconds"].get<double>(), 4.5) << "the blocks did not follow each other";
    EXPECT_LE(look["seconds"].get<double>(), 5);
    const nlohmann::json& last = look["components"].back();
    EXPECT_NEAR(last["frequency"].get<double>(), 150, 0.5) << look["components"];
    EXPECT_NEAR(last["field"].get<double>(), 40, 0.03 * 40);
    // Five seconds take the two grids for one tone whose level beats between
    // 10 and 50 uT, so which tone is the strongest depends on where the beat
    // stands: the fundamental is whichever component the look found strongest.
    const nlohmann::json& strongest = *std::max_element(
        look["components"].begin(), look["components"].end(),
        [](const nlohmann::json& a, const nlohmann::json& b) { return a["field"] < b["field"]; });
    EXPECT_DOUBLE_EQ(look["fundamental"].get<double>(), strongest["frequency"].get<double>())
        << look;

    // Ten seconds' looks, one after another, keep the meter within 45 MB
    // (the sanitizers' own bookkeeping is not the meter's).
    for (int i = 0; i < 10; ++i) {
        const nlohmann::json ten =
            nlohmann::json::parse(Get(url + "api/v1/spectrum?seconds=10"), nullptr, false);
        ASSERT_TRUE(ten.is_object());
        EXPECT_GT(ten["seconds"].get<double>(), 9.5);
        if (i > 0)
            continue;
        ASSERT_EQ(ten["components"].size(), tones.size()) << ten["components"];
        // Ten seconds tell the grids apart, and the 150 Hz tone is the strongest.
        EXPECT_NEAR(ten["fundamental"].get<double>(), 150, 0.01);
        double squares = 0;
        for (std::size_t c = 0; c < tones.size(); ++c) {
            EXPECT_NEAR(ten["components"][c]["frequency"].get<double>(), tones[c].Hertz, 0.01);
            EXPECT_NEAR(ten["components"][c]["field"].get<double>(), tones[c].Field,
                        0.01 * tones[c].Field);
            squares += tones[c].Field * tones[c].Field;
        }
        EXPECT_NEAR(ten["field"].get<double>(), std::sqrt(squares), 0.01 * std::sqrt(squares));
    }
    const long peak = StatusKiB(meter, "VmHWM");
    RecordProperty("ResidentBeforeKiB", int(before));
    RecordProperty("PeakKiB", int(peak));
    if (!ProgramIsSanitized()) {
        EXPECT_LE(peak, 45 * 1024) << "resident before the looks: " << before << " KiB";
    }
    EXPECT_EQ(EndBy(SIGTERM), 0);
}

// A client of the history on a socket of its own that asks, reads the
// answer Piece bytes at a time, and asks again after a 503 once its
// Retry-After has passed, on the same connection where the answer keeps it.
struct HistoryReader {
    int Socket = -1;
    std::string Bytes; // of the answer so far
    std::chrono::steady_clock::time_point AskAt;
    bool Asked = false;
    std::string Body; // the whole history, once it has come
    int Deferred = 0; // 503s with Retry-After: 1
};

// The value of a header of an answer's head, in lower case; empty where
// there is none.
std::string HeaderOf(const std::string& Head, const std::string& Name)
{
    std::string lower = Head;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const auto at = lower.find("\r\n" + Name + ":");
    if (at == std::string::npos)
        return "";
    const auto begin = lower.find_first_not_of(' ', at + Name.size() + 3);
    return lower.substr(begin, lower.find("\r\n", begin) - begin);
}

// Takes what has come of Reader's answer; once it is whole, either keeps
// the body or, for a 503, sets the time to ask again.
void TakeAnswer(HistoryReader& Reader)
{
    const auto headEnd = Reader.Bytes.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return;
    const std::string head = Reader.Bytes.substr(0, headEnd);
    const std::size_t length = std::stoul("0" + HeaderOf(head, "content-length"));
    if (Reader.Bytes.size() < headEnd + 4 + length)
        return;
    const auto now = std::chrono::steady_clock::now();
    Reader.Asked = false;
    if (head.rfind("HTTP/1.1 200 ", 0) == 0) {
        Reader.Body = Reader.Bytes.substr(headEnd + 4);
    } else if (head.rfind("HTTP/1.1 503 ", 0) == 0 && HeaderOf(head, "retry-after") == "1") {
        ++Reader.Deferred;
        Reader.AskAt = now + 1s;
    } else {
        ADD_FAILURE() << head;
        Reader.AskAt = now + 1s;
    }
    if (HeaderOf(head, "connection") == "close") {
        close(Reader.Socket);
        Reader.Socket = -1;
    }
    Reader.Bytes.clear();
}

// As many clients as the meter takes each ask for the whole history and
// read it slowly while the meter measures: each gets it whole in the end
// (after 503s where the answers' memory is taken), the meter's memory grows
// by at most 32 MB, and its rows go on. The meter makes a few hundred bytes
// of history a second, far less than the server's bound for answers, which
// the server's own test meets with a week of history.
TEST_F(ServingMeter, SlowClientsOfTheWholeHistoryEachGetItWithinTheMemoryBound)
{
    const std::string address = StartServing(581);
    ASSERT_FALSE(address.empty()) << Contents(ErrorFile);
    const std::string url = "http://" + address + "/";
    const int port = std::stoi(address.substr(address.rfind(':') + 1));
    const pid_t meter = Meter; // env has become the program
    // Some seconds of rows, for a history of some kilobytes.
    ASSERT_TRUE(AwaitRows(0, 40, IsOk));
    Get(url + "api/v1/history");
    const std::size_t rowsBefore = RowsSoFar().size();
    const long before = StatusKiB(meter, "VmRSS");
    ResetPeak(meter);

    constexpr std::size_t Clients = 32, Piece = 512;
    const std::string request = "GET /api/v1/history HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::vector<HistoryReader> readers(Clients);
    const auto until = std::chrono::steady_clock::now() + 60s;
    std::size_t whole = 0;
    while (whole < Clients && std::chrono::steady_clock::now() < until) {
        const auto now = std::chrono::steady_clock::now();
        std::vector<pollfd> ready;
        for (HistoryReader& reader : readers) {
            if (!reader.Body.empty())
                continue;
            if (!reader.Asked && now >= reader.AskAt) {
                if (reader.Socket < 0)
                    reader.Socket = Connect(port, "");
                reader.Asked = reader.Socket >= 0 &&
                               send(reader.Socket, request.data(), request.size(), MSG_NOSIGNAL) ==
                                   ssize_t(request.size());
            }
            if (reader.Asked)
                ready.push_back({reader.Socket, POLLIN, 0});
        }
        poll(ready.data(), ready.size(), 10);
        for (const pollfd& fd : ready) {
            if (!(fd.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            HistoryReader& reader =
                *std::find_if(readers.begin(), readers.end(),
                              [&](const HistoryReader& Reader) { return Reader.Socket == fd.fd; });
            char piece[Piece];
            const ssize_t got = recv(fd.fd, piece, sizeof piece, 0);
            if (got > 0) {
                reader.Bytes.append(piece, std::size_t(got));
                TakeAnswer(reader);
                whole += !reader.Body.empty();
            } else {
                // Closed to make room for another connection: asked again.
                close(reader.Socket);
                reader.Socket = -1;
                reader.Bytes.clear();
                reader.Asked = false;
                reader.AskAt = now + 100ms;
            }
        }
        // Slowly: a piece for each client at most every 10 ms.
        std::this_thread::sleep_for(10ms);
    }
    const long growth = StatusKiB(meter, "VmHWM") - before;
    RecordProperty("PeakGrowthKiB", int(growth));
    EXPECT_LE(growth, 32 * 1024);
    EXPECT_EQ(whole, Clients);

    const std::vector<RecordRow> rows = RowsSoFar();
    int deferred = 0;
    for (HistoryReader& reader : readers) {
        if (reader.Socket >= 0)
            close(reader.Socket);
        deferred += reader.Deferred;
        if (reader.Body.empty())
            continue;
        // The history whole, its cycles the record's rows.
        const nlohmann::json history = nlohmann::json::parse(reader.Body, nullptr, false);
        ASSERT_FALSE(history.is_discarded()) << reader.Body;
        const nlohmann::json& cycles = history["cycles"];
        ASSERT_GE(cycles.size(), rowsBefore);
        for (const nlohmann::json& cycle : cycles)
            ASSERT_NE(std::find_if(rows.begin(), rows.end(),
                                   [&](const RecordRow& Row) {
                                       return Row[Time] == cycle["time"].get<std::string>();
                                   }),
                      rows.end())
                << cycle.dump();
    }
    RecordProperty("Deferred", deferred);

    // The meter measured all along, and goes on.
    EXPECT_TRUE(AwaitRows(rowsBefore, 5, IsOk));
    const nlohmann::json current = nlohmann::json::parse(Get(url + "api/v1/current"));
    EXPECT_EQ(current["status"], "ok");
    EXPECT_EQ(EndBy(SIGTERM), 0);
}

// The page in a real browser while the real meter measures a level that
// changes every 2.5 s between two with different digits (50 and 60, a
// threshold of 55 between them): the browser test compares the page with
// the record.
TEST_F(ServingMeter, ItsPageInABrowserShowsTheCyclesItRecords)
{
    const std::string address = StartServing(581);
    ASSERT_FALSE(address.empty()) << Contents(ErrorFile);
    const std::string output = Dir + "/browser.txt";
    pid_t browser = SpawnLogged(
        {TALVEK_PYTHON3, "-B", TALVEK_METER_PAGE_TEST, "http://" + address + "/", Log}, output);
    ASSERT_GT(browser, 0);
    int exit = -1;
    for (int change = 0; change < 60 && exit < 0; ++change) {
        Feed(change % 2 == 0 ? 700 : 581);
        exit = AwaitExit(browser, 2200ms);
    }
    Stop(browser);
    EXPECT_EQ(exit, 0) << Contents(output);
    EXPECT_EQ(EndBy(SIGTERM), 0);
}

} // namespace
