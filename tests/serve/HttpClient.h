// A client of the meter's server for the tests: one real TCP connection,
// Boost.Beast reading the answers, every wait bounded.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace serve_test
{

struct THttpAnswer {
    unsigned Status = 0;
    std::map<std::string, std::string> Headers; // names in lower case
    std::string Body;
    bool KeepAlive = false;
    // The header's value; empty where there is none.
    std::string Header(const std::string& Name) const
    {
        const auto found = Headers.find(Name);
        return found == Headers.end() ? std::string() : found->second;
    }
};

// What a flood came to: the answer read meanwhile, the bytes sent before
// the server stopped taking them, and whether it closed the connection.
struct TFlood {
    THttpAnswer Answer;
    std::size_t Sent = 0;
    bool Closed = false;
};

class THttpClient
{
public:
    // Connects to 127.0.0.1:Port; a receive buffer of ReceiveBuffer bytes
    // where given (for a client that is to fall behind soon).
    explicit THttpClient(std::uint16_t Port, std::optional<int> ReceiveBuffer = std::nullopt);
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // False where the connection no longer takes them.
    bool Send(const std::string& Bytes);
    // Sends a request without a body and reads its answer (none on a
    // timeout: Status 0).
    THttpAnswer Request(const std::string& Method, const std::string& Target,
                        std::chrono::milliseconds Timeout = std::chrono::seconds{5});
    // Reads one answer; Head: to a HEAD request, without a body.
    THttpAnswer ReadAnswer(bool Head, std::chrono::milliseconds Timeout = std::chrono::seconds{5});
    // Reads the head of an answer whose body is a stream (the events).
    THttpAnswer ReadStreamHead(std::chrono::milliseconds Timeout = std::chrono::seconds{5});
    // The next event's data line's text; none on a timeout or at the end.
    std::optional<std::string> ReadEvent(std::chrono::milliseconds Timeout = std::chrono::seconds{
                                             5});
    // Sends Head, then Piece again and again until Bytes are sent, the
    // server closes or Within passes, reading the server's answer the while.
    TFlood Flood(const std::string& Head, const std::string& Piece, std::size_t Bytes,
                 std::chrono::milliseconds Within);
    // Reads whatever comes until the server closes, Piece bytes at a time
    // with Pause between: the bytes, and false where Within passed first.
    std::pair<std::string, bool> ReadSlowly(std::size_t Piece, std::chrono::milliseconds Pause,
                                            std::chrono::milliseconds Within);
    // Reads one answer Piece bytes at a time with Pause between, as a
    // client that takes a long answer slowly; Status 0 where the server
    // closed first or Within passed.
    THttpAnswer ReadAnswerSlowly(std::size_t Piece, std::chrono::milliseconds Pause,
                                 std::chrono::milliseconds Within);
    // Reads and drops whatever comes until the server closes; false when
    // it did not within Timeout.
    bool ReadUntilClosed(std::chrono::milliseconds Timeout);
    void Close();

private:
    struct TState;
    std::unique_ptr<TState> State;
};

// The answer in Bytes (a whole answer, its body's length given); Status 0
// where it is not one.
THttpAnswer ParseAnswer(const std::string& Bytes);

// One request on a connection of its own.
THttpAnswer Get(std::uint16_t Port, const std::string& Target, const std::string& Method = "GET");

} // namespace serve_test
