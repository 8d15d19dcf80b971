/*
 * Talks HTTP to a server on the loopback address, running Boost.Asio's asynchronous reads as
 * blocking calls with a time limit. Bytes pass from the socket through a buffer kept between calls
 * into a parser, and from there into a THttpAnswer. For an event stream, ReadStreamHead must come
 * first: it moves what followed the head into the text from which ReadEvent cuts events. A failed
 * read shows in the returned value, such as Status 0, while a failed connect throws. The calls
 * share one io_context and its buffers, so a client serves one thread at a time.
 */
#include "HttpClient.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <functional>
#include <thread>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace serve_test
{

struct THttpClient::TState {
    // Declared before Socket, so destroyed after it: the socket needs its context to the end.
    net::io_context Ioc;
    tcp::socket Socket{Ioc};
    beast::flat_buffer Buffer;
    std::string Stream; // event-stream bytes not read as events yet

    // Runs the operation Start begins until it ends or Timeout passes.
    template <class TStart> beast::error_code Wait(TStart Start, std::chrono::milliseconds Timeout)
    {
        // Stays empty until the handler has run, which tells an operation that ended from one
        // still pending.
        std::optional<beast::error_code> result;
        Start([&result](beast::error_code Error, std::size_t) { result = Error; });
        // A context that ran out of work stays stopped, and run_for would return at once without
        // this.
        Ioc.restart();
        Ioc.run_for(Timeout);
        if (result)
            return *result;
        beast::error_code ignored;
        Socket.cancel(ignored);
        Ioc.restart();
        // The cancelled operation still calls its handler, which refers to result and to the
        // caller's buffers and parser. Running it out here keeps it from touching them after they
        // are gone.
        Ioc.run();
        return net::error::timed_out;
    }

    // Reads what has come, up to Into's size, within Timeout; Got: how much.
    beast::error_code ReadSome(net::mutable_buffer Into, std::size_t& Got,
                               std::chrono::milliseconds Timeout)
    {
        // A timeout may leave bytes in Got too, if the read ended just before the cancel, so
        // callers use Got before they look at the error.
        Got = 0;
        return Wait(
            [&](auto Done) {
                Socket.async_read_some(Into, [&Got, Done](beast::error_code Error, std::size_t n) {
                    Got = n;
                    Done(Error, n);
                });
            },
            Timeout);
    }
};

THttpClient::THttpClient(std::uint16_t Port, std::optional<int> ReceiveBuffer)
    : State(std::make_unique<TState>())
{
    // Opened by hand rather than by connect, since the receive buffer has to be set before the
    // handshake to shape the window offered to the server.
    State->Socket.open(tcp::v4());
    if (ReceiveBuffer)
        State->Socket.set_option(net::socket_base::receive_buffer_size(*ReceiveBuffer));
    State->Socket.connect({net::ip::make_address("127.0.0.1"), Port});
}

// Defined here, where TState is complete, as unique_ptr needs to delete it.
THttpClient::~THttpClient() = default;

bool THttpClient::Send(const std::string& Bytes)
{
    beast::error_code error;
    // Blocks until the system has taken all the bytes; success does not mean that the server has
    // read them.
    net::write(State->Socket, net::buffer(Bytes), error);
    return !error;
}

THttpAnswer THttpClient::Request(const std::string& Method, const std::string& Target,
                                 std::chrono::milliseconds Timeout)
{
    // A failed send is not reported here: ReadAnswer then finds no answer and leaves Status 0.
    Send(Method + " " + Target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    return ReadAnswer(Method == "HEAD", Timeout);
}

namespace
{

template <class TMessage> void TakeHeaders(const TMessage& Message, THttpAnswer& Answer)
{
    Answer.Status = Message.result_int();
    Answer.KeepAlive = Message.keep_alive();
    for (const auto& field : Message) {
        std::string name(field.name_string());
        // The cast to unsigned char matters: tolower is undefined for a negative char.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Where a name comes more than once, the last value stays.
        Answer.Headers[name] = std::string(field.value());
    }
}

} // namespace

THttpAnswer THttpClient::ReadAnswer(bool Head, std::chrono::milliseconds Timeout)
{
    http::response_parser<http::string_body> parser;
    // An answer to HEAD may give a Content-Length with no body after it; without skip the parser
    // would wait for that body.
    parser.skip(Head);
    THttpAnswer answer;
    const auto error = State->Wait(
        [&](auto Done) { http::async_read(State->Socket, State->Buffer, parser, Done); }, Timeout);
    if (error)
        return answer;
    TakeHeaders(parser.get(), answer);
    answer.Body = parser.get().body();
    return answer;
}

THttpAnswer THttpClient::ReadStreamHead(std::chrono::milliseconds Timeout)
{
    http::response_parser<http::empty_body> parser;
    THttpAnswer answer;
    const auto error = State->Wait(
        [&](auto Done) { http::async_read_header(State->Socket, State->Buffer, parser, Done); },
        Timeout);
    if (error)
        return answer;
    TakeHeaders(parser.get(), answer);
    // What came after the head is the stream's start.
    State->Stream = beast::buffers_to_string(State->Buffer.data());
    // ReadEvent reads from the socket straight into Stream and never looks here, so the bytes must
    // be copied out before this drops them.
    State->Buffer.consume(State->Buffer.size());
    return answer;
}

std::optional<std::string> THttpClient::ReadEvent(std::chrono::milliseconds Timeout)
{
    const auto until = std::chrono::steady_clock::now() + Timeout;
    for (;;) {
        // A blank line ends an event. With "data: {}\n\ndata: " in Stream, end is 8, ten bytes are
        // erased, "{}" is returned and "data: " waits for the rest. Looking here before the clock
        // returns an event already in hand even with no time left.
        const auto end = State->Stream.find("\n\n");
        if (end != std::string::npos) {
            std::string event = State->Stream.substr(0, end);
            State->Stream.erase(0, end + 2);
            // Matches at the start only; an event that begins otherwise is returned whole.
            if (event.rfind("data: ", 0) == 0)
                return event.substr(6);
            return event;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        char piece[4096];
        std::size_t got = 0;
        const auto error = State->ReadSome(net::buffer(piece), got, left);
        // Kept before the error is looked at, so that a part of an event is there for the next
        // call.
        State->Stream.append(piece, got);
        if (error)
            return std::nullopt;
    }
}

TFlood THttpClient::Flood(const std::string& Head, const std::string& Piece, std::size_t Bytes,
                          std::chrono::milliseconds Within)
{
    std::string block;
    // Whole pieces up to at least 64 KiB, to save writes: a piece of 6 bytes gives 10923 copies,
    // 65538 bytes. Piece must not be empty, or this never ends.
    while (block.size() < 64 * 1024)
        block += Piece;
    TFlood flood;
    http::response_parser<http::string_body> parser;
    bool answered = false;
    // A std::function, so that the write's handler can start the next write by calling it again.
    std::function<void()> sendMore = [&] {
        if (flood.Sent >= Bytes)
            return;
        net::async_write(State->Socket,
                         net::buffer(block, std::min(block.size(), Bytes - flood.Sent)),
                         [&](beast::error_code Error, std::size_t Written) {
                             // A write that fails part way still counts what it sent; Head is not
                             // counted.
                             flood.Sent += Written;
                             if (Error)
                                 flood.Closed = true;
                             else
                                 sendMore();
                         });
    };
    net::async_write(State->Socket, net::buffer(Head), [&](beast::error_code Error, std::size_t) {
        if (Error)
            flood.Closed = true;
        else
            sendMore();
    });
    // Started beside the writes, not after them, because the answer may come while the request is
    // still being sent.
    http::async_read(State->Socket, State->Buffer, parser,
                     [&](beast::error_code Error, std::size_t) { answered = !Error; });
    // Both end by themselves: the writes when the server closes or all is
    // sent, the read with the answer or the close.
    State->Ioc.restart();
    State->Ioc.run_for(Within);
    beast::error_code ignored;
    State->Socket.cancel(ignored);
    State->Ioc.restart();
    // The handlers refer to block, flood and parser on this stack, so they must all have run
    // before the return.
    State->Ioc.run();
    if (answered) {
        TakeHeaders(parser.get(), flood.Answer);
        flood.Answer.Body = parser.get().body();
    }
    return flood;
}

std::pair<std::string, bool> THttpClient::ReadSlowly(std::size_t Piece,
                                                     std::chrono::milliseconds Pause,
                                                     std::chrono::milliseconds Within)
{
    const auto until = std::chrono::steady_clock::now() + Within;
    // An earlier read may have taken more than its answer; those bytes come first.
    std::string bytes = beast::buffers_to_string(State->Buffer.data());
    State->Buffer.consume(State->Buffer.size());
    std::vector<char> piece(Piece);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return {bytes, false};
        std::size_t got = 0;
        const auto error = State->ReadSome(net::buffer(piece), got, left);
        bytes.append(piece.data(), got);
        // A server that closes with input still unread resets the connection, so a reset counts as
        // a close too.
        if (error == net::error::eof || error == net::error::connection_reset)
            return {bytes, true};
        if (error)
            return {bytes, false};
        // Not cut to the time left, so the call may end up to one Pause after Within.
        std::this_thread::sleep_for(Pause);
    }
}

THttpAnswer THttpClient::ReadAnswerSlowly(std::size_t Piece, std::chrono::milliseconds Pause,
                                          std::chrono::milliseconds Within)
{
    const auto until = std::chrono::steady_clock::now() + Within;
    http::response_parser<http::string_body> parser;
    parser.body_limit(boost::none);
    // Each read takes what fits in Piece bytes (a read takes what room the
    // buffer has, 512 bytes at least).
    beast::flat_buffer buffer(Piece);
    // The buffer is this call's own: bytes read past the answer are lost with it, so no second
    // answer may be under way.
    buffer.reserve(Piece);
    THttpAnswer answer;
    while (!parser.is_done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return answer;
        const auto error = State->Wait(
            [&](auto Done) { http::async_read_some(State->Socket, buffer, parser, Done); }, left);
        if (error)
            return answer;
        if (!parser.is_done())
            std::this_thread::sleep_for(Pause);
    }
    TakeHeaders(parser.get(), answer);
    // Moved, as the parser ends here and a long body would otherwise be held twice.
    answer.Body = std::move(parser.get().body());
    return answer;
}

bool THttpClient::ReadUntilClosed(std::chrono::milliseconds Timeout)
{
    const auto until = std::chrono::steady_clock::now() + Timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        char piece[65536];
        const auto error = State->Wait(
            [&](auto Done) { State->Socket.async_read_some(net::buffer(piece), Done); }, left);
        // Bytes read are overwritten by the next round; only the way the connection ends counts.
        if (error == net::error::eof || error == net::error::connection_reset)
            return true;
        if (error)
            return false;
    }
}

void THttpClient::Close()
{
    beast::error_code ignored;
    State->Socket.close(ignored);
}

THttpAnswer ParseAnswer(const std::string& Bytes)
{
    http::response_parser<http::string_body> parser;
    parser.body_limit(boost::none);
    // Without eager, put stops after the head instead of going on into the body.
    parser.eager(true);
    beast::error_code error;
    std::size_t used = 0;
    while (!error && !parser.is_done() && used < Bytes.size()) {
        const std::size_t taken =
            parser.put(net::buffer(Bytes.data() + used, Bytes.size() - used), error);
        // Nothing taken means that the parser needs more than Bytes has; going on would loop for
        // ever.
        if (taken == 0)
            break;
        used += taken;
    }
    THttpAnswer answer;
    // With Content-Length 5, a body of "abc" leaves the parser unfinished and "abcdefg" leaves two
    // bytes unused; both give Status 0.
    if (!error && used == Bytes.size() && parser.is_done()) {
        TakeHeaders(parser.get(), answer);
        answer.Body = parser.get().body();
    }
    return answer;
}

THttpAnswer Get(std::uint16_t Port, const std::string& Target, const std::string& Method)
{
    // Throws if nothing listens at Port; the connection closes when client goes out of scope.
    THttpClient client(Port);
    return client.Request(Method, Target);
}

} // namespace serve_test
