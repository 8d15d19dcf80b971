// The networking of the server, on Boost.Beast and Boost.Asio; what it
// answers comes from Routes.cpp. One thread runs every connection, so the
// history and the connections are touched from that thread only.
#include "serve/HttpServer.h"

#include "serve/BlockHandOff.h"
#include "serve/FieldSpan.h"
#include "serve/ReadingHistory.h"
#include "serve/ReadingJson.h"
#include "serve/RequestTarget.h"
#include "serve/Routes.h"
#include "serve/RowHandOff.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <list>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace
{

constexpr std::size_t MaxBodyBytes = 8 * 1024;
// A connection's read buffer holds at most a head and a body: whatever a
// client sends, what it has not finished is never kept beyond that.
constexpr std::size_t MaxReadBytes = TServeServer::MaxHeadBytes + MaxBodyBytes;
// What a closing connection still reads of its peer, so that an answer
// written before the close is not lost to a reset.
constexpr std::size_t MaxLingerBytes = 64 * 1024;
constexpr auto MaxLinger = std::chrono::seconds{2};
// A connection's kernel buffer is kept small too, not grown to megabytes
// as the system would: a client that reads slowly holds little of the
// system's memory, and each write of a long answer ends soon after the
// client has taken some of it.
constexpr int AnswerSendBuffer = 64 * 1024;
// An event stream's kernel buffer is smaller still, so that a client that
// does not read is found out after some events, not after megabytes.
constexpr int StreamSendBuffer = 16 * 1024;
// How often the published rows are taken (and sent as events) when no
// request takes them first.
constexpr auto TakeEvery = std::chrono::milliseconds{50};

void SecurityHeaders(http::fields& Fields)
{
    Fields.set("Content-Security-Policy", "default-src 'self'");
    Fields.set("X-Content-Type-Options", "nosniff");
    Fields.set(http::field::cache_control, "no-store");
}

// A system message on one line: Windows ends its own with CR LF.
std::string OneLine(std::string Text)
{
    std::replace(Text.begin(), Text.end(), '\r', ' ');
    std::replace(Text.begin(), Text.end(), '\n', ' ');
    while (!Text.empty() && Text.back() == ' ')
        Text.pop_back();
    return Text;
}

} // namespace

class TServeServer::TImpl
{
public:
    TImpl(std::string Version, std::chrono::milliseconds Timeout)
        : Version(std::move(Version)), IdleTimeout(Timeout), AcceptRetry(Ioc), TakeTimer(Ioc)
    {
    }

    bool Start(const TServeAddress& Address, std::string& Error);
    void Stop();
    bool Publish(const TLogRow& Row);
    bool PublishBlock(std::span<const float> Samples, bool Follows, const TFieldSettings& Settings);

    const std::string Version;
    const std::chrono::milliseconds IdleTimeout;
    // Bound to a loopback address: only requests for a loopback host are
    // answered, so that a page whose name was made to resolve to
    // 127.0.0.1 cannot read the meter.
    bool LoopbackOnly = true;
    std::atomic<std::uint16_t> BoundPort{0};
    std::atomic<std::size_t> OpenConnections{0};

private:
    class TConnection;
    friend class TConnection;

    void Accept();
    void Admit(tcp::socket Socket);
    void CloseAll();
    void TakeRows();
    void TakeRowsLater();
    void CountOpen();

    // The acceptor, the timers and the connections end before the
    // io_context.
    net::io_context Ioc{1};
    net::steady_timer AcceptRetry;
    net::steady_timer TakeTimer;
    std::optional<tcp::acceptor> Acceptor;
    std::thread Thread;
    std::atomic<bool> Running{false};

    TRowHandOff HandOff;
    std::vector<TLogRow> Taken;
    TReadingHistory History;
    TBlockHandOff BlockHandOff;
    TFieldSpan FieldSpan;
    std::list<TConnection*> Connections;
    // What the answers being written hold, at most MaxAnswerBytes.
    std::size_t AnswerBytes = 0;
};

// One connection: requests and answers one after another, or, after a
// request for the events, a stream of them until either side ends it.
class TServeServer::TImpl::TConnection : public std::enable_shared_from_this<TConnection>
{
public:
    TConnection(tcp::socket Socket, TImpl& Owner, bool Refuse)
        : Refusing(Refuse), Stream(std::move(Socket)), Server(Owner)
    {
        Place = Server.Connections.insert(Server.Connections.end(), this);
    }
    ~TConnection()
    {
        Closed = true;
        Server.AnswerBytes -= AnswerHeld;
        Server.Connections.erase(Place);
        Server.CountOpen();
    }

    void Start() { ReadRequest(); }
    void Close();
    void Send(const std::shared_ptr<const std::string>& Event);

    bool Open() const { return !Closed; }
    bool Refusing;
    // Waiting for a request: the one waiting longest is closed to make
    // room when every connection is taken.
    bool Waiting = false;
    std::chrono::steady_clock::time_point WaitingSince;
    bool Streaming = false;

private:
    void ReadRequest();
    void OnHead(beast::error_code Error);
    std::optional<TReply> Refusal(const http::request<http::string_body>& Request) const;
    void OnRequest(beast::error_code Error);
    void Reply(TReply Answer, bool Head, bool KeepAlive,
               std::optional<std::string> Allow = std::nullopt);
    void WriteAnswer(bool KeepAlive);
    void AnswerWritten();
    void StartStream(const TReply& Answer);
    void WriteEvents();
    void Linger();
    void DrainPeer();

    beast::tcp_stream Stream;
    TImpl& Server;
    std::list<TConnection*>::iterator Place;
    bool Closed = false;
    beast::flat_buffer Buffer{MaxReadBytes};
    std::optional<http::request_parser<http::string_body>> Parser;
    // An HTTP/1.0 client keeps the connection only where the answer says so.
    bool OldClient = false;
    http::response<http::string_body> Response;
    std::optional<http::response_serializer<http::string_body>> Serializer;
    std::size_t AnswerHeld = 0; // of the server's AnswerBytes
    std::deque<std::shared_ptr<const std::string>> Queue;
    std::size_t QueuedBytes = 0;
    bool Writing = false;
    char Scrap[512];
    std::size_t Lingered = 0;
};

void TServeServer::TImpl::TConnection::Close()
{
    if (Closed)
        return;
    Closed = true;
    Waiting = false;
    beast::error_code ignored;
    Stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    Stream.close();
    Server.CountOpen();
}

void TServeServer::TImpl::TConnection::ReadRequest()
{
    Parser.emplace();
    Parser->header_limit(static_cast<std::uint32_t>(MaxHeadBytes));
    Parser->body_limit(MaxBodyBytes);
    Waiting = true;
    WaitingSince = std::chrono::steady_clock::now();
    Stream.expires_after(Server.IdleTimeout);
    http::async_read_header(
        Stream, Buffer, *Parser,
        [self = shared_from_this()](beast::error_code Error, std::size_t) { self->OnHead(Error); });
}

// What is refused on the head alone, before any body is read.
std::optional<TReply>
TServeServer::TImpl::TConnection::Refusal(const http::request<http::string_body>& Request) const
{
    const auto hosts = Request.count(http::field::host);
    if (hosts > 1 || (hosts == 0 && Request.version() >= 11))
        return TextReply(400, "an HTTP/1.1 request names its Host once");
    if (Server.LoopbackOnly && hosts == 1 && !IsLoopbackHost(Request[http::field::host]))
        return TextReply(421, "this meter answers only requests for localhost or a loopback "
                              "address");
    if (Refusing)
        return TextReply(503, "too many connections; try again later");
    return std::nullopt;
}

void TServeServer::TImpl::TConnection::OnHead(beast::error_code Error)
{
    Waiting = false;
    if (Closed)
        return;
    if (Error)
        return OnRequest(Error);
    const http::request<http::string_body>& request = Parser->get();
    const bool head = request.method() == http::verb::head;
    OldClient = request.version() < 11;
    if (auto refusal = Refusal(request))
        return Reply(std::move(*refusal), head, false);
    if (!head && request.method() != http::verb::get)
        return Reply(TextReply(405, "only GET and HEAD are answered"), false, false, "GET, HEAD");
    // Neither has a use for a body in chunks, whose extensions and trailers
    // would be read without limit.
    if (request.count(http::field::transfer_encoding) > 0)
        return Reply(TextReply(400, "a GET or HEAD request has no Transfer-Encoding"), head, false);
    if (Parser->is_done())
        return OnRequest({});
    // A body within MaxBodyBytes, as its length said: read and dropped.
    http::async_read(Stream, Buffer, *Parser,
                     [self = shared_from_this()](beast::error_code Error, std::size_t) {
                         self->OnRequest(Error);
                     });
}

void TServeServer::TImpl::TConnection::OnRequest(beast::error_code Error)
{
    if (Closed)
        return;
    if (Error == http::error::header_limit)
        return Reply(TextReply(431, "the request head is over 8 KiB"), false, false);
    if (Error == http::error::body_limit)
        return Reply(TextReply(413, "the request body is over 8 KiB"), false, false);
    if (Error && Error != http::error::end_of_stream &&
        Error.category() == http::make_error_code(http::error::bad_target).category())
        return Reply(TextReply(400, "the request is not HTTP/1.x"), false, false);
    if (Error)
        return Close();

    const http::request<http::string_body>& request = Parser->get();
    const bool head = request.method() == http::verb::head;
    TRequestTarget target;
    std::string reason;
    if (!ParseRequestTarget(request.target(), target, reason))
        return Reply(TextReply(400, reason), head, false);

    // A request answers with every row published before it.
    Server.TakeRows();
    // The one-line refusals are never held back, and may pass the bound by
    // their few bytes.
    const std::size_t room =
        MaxAnswerBytes - std::min(Server.AnswerBytes, std::size_t{MaxAnswerBytes});
    TReply answer = Answer(target, Server.History, Server.FieldSpan, Server.Version, room);
    if (answer.EventStream && !head)
        return StartStream(answer);
    Reply(std::move(answer), head, request.keep_alive());
}

void TServeServer::TImpl::TConnection::Reply(TReply Answer, bool Head, bool KeepAlive,
                                             std::optional<std::string> Allow)
{
    Response = {};
    Response.version(11);
    Response.result(Answer.Status);
    Response.set(http::field::content_type, Answer.ContentType);
    SecurityHeaders(Response.base());
    if (Allow)
        Response.set(http::field::allow, *Allow);
    if (Answer.RetryAfter > 0)
        Response.set(http::field::retry_after, std::to_string(Answer.RetryAfter));
    Response.keep_alive(KeepAlive);
    if (KeepAlive && OldClient)
        Response.set(http::field::connection, "keep-alive");
    // A HEAD answer tells the length of the body it leaves out.
    Response.content_length(Answer.Body.size());
    if (!Head) {
        Response.body() = std::move(Answer.Body);
        AnswerHeld = Response.body().capacity();
        Server.AnswerBytes += AnswerHeld;
    }
    Serializer.emplace(Response);
    WriteAnswer(KeepAlive);
}

// A piece at a time, each with a deadline of its own: a slow client that
// keeps taking gets a long answer whole, one that takes nothing is closed.
void TServeServer::TImpl::TConnection::WriteAnswer(bool KeepAlive)
{
    Stream.expires_after(Server.IdleTimeout);
    http::async_write_some(
        Stream, *Serializer,
        [self = shared_from_this(), KeepAlive](beast::error_code Error, std::size_t) {
            if (Error || self->Closed)
                return self->Close();
            if (!self->Serializer->is_done())
                return self->WriteAnswer(KeepAlive);
            self->AnswerWritten();
            if (KeepAlive)
                return self->ReadRequest();
            self->Linger();
        });
}

// The body is let go of at once, not kept until the next request.
void TServeServer::TImpl::TConnection::AnswerWritten()
{
    Serializer.reset();
    std::string().swap(Response.body());
    Server.AnswerBytes -= AnswerHeld;
    AnswerHeld = 0;
}

void TServeServer::TImpl::TConnection::Linger()
{
    beast::error_code ignored;
    Stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    // One deadline for the whole drain: a peer that sends a byte now and
    // then does not keep the connection.
    Stream.expires_after(
        std::min<std::chrono::steady_clock::duration>(Server.IdleTimeout, MaxLinger));
    DrainPeer();
}

void TServeServer::TImpl::TConnection::DrainPeer()
{
    Stream.async_read_some(net::buffer(Scrap),
                           [self = shared_from_this()](beast::error_code Error, std::size_t Read) {
                               self->Lingered += Read;
                               if (Error || self->Closed || self->Lingered > MaxLingerBytes)
                                   return self->Close();
                               self->DrainPeer();
                           });
}

void TServeServer::TImpl::TConnection::StartStream(const TReply& Answer)
{
    Streaming = true;
    http::response<http::empty_body> head{http::status::ok, 11};
    head.set(http::field::content_type, Answer.ContentType);
    SecurityHeaders(head.base());
    // The stream ends with the connection: no length, no chunks.
    head.keep_alive(false);
    std::ostringstream text;
    text << head.base();
    beast::error_code ignored;
    Stream.socket().set_option(net::socket_base::send_buffer_size(StreamSendBuffer), ignored);

    // The client sends nothing more: whatever it sends, or its closing,
    // ends the stream.
    Stream.expires_never();
    Stream.async_read_some(
        net::buffer(Scrap),
        [self = shared_from_this()](beast::error_code, std::size_t) { self->Close(); });
    Send(std::make_shared<const std::string>(text.str()));
}

void TServeServer::TImpl::TConnection::Send(const std::shared_ptr<const std::string>& Event)
{
    if (Closed)
        return;
    if (QueuedBytes + Event->size() > MaxQueuedEventBytes)
        return Close(); // a client that does not read is not waited for
    Queue.push_back(Event);
    QueuedBytes += Event->size();
    if (!Writing)
        WriteEvents();
}

void TServeServer::TImpl::TConnection::WriteEvents()
{
    Writing = true;
    Stream.expires_after(Server.IdleTimeout);
    net::async_write(Stream, net::buffer(*Queue.front()),
                     [self = shared_from_this()](beast::error_code Error, std::size_t) {
                         self->Writing = false;
                         if (Error || self->Closed)
                             return self->Close();
                         self->QueuedBytes -= self->Queue.front()->size();
                         self->Queue.pop_front();
                         if (!self->Queue.empty())
                             self->WriteEvents();
                     });
}

bool TServeServer::TImpl::Start(const TServeAddress& Address, std::string& Error)
{
    if (Thread.joinable()) {
        Error = "the server already runs";
        return false;
    }
    beast::error_code error;
    const net::ip::address ip = net::ip::make_address(Address.Host, error);
    const std::string where =
        (ip.is_v6() ? "[" + Address.Host + "]" : Address.Host) + ":" + std::to_string(Address.Port);
    if (error) {
        Error = "\"" + Address.Host + "\" is not an IP address";
        return false;
    }
    const tcp::endpoint endpoint{ip, Address.Port};
    Acceptor.emplace(Ioc);
    Acceptor->open(endpoint.protocol(), error);
#ifndef _WIN32
    // Lets a restarted meter listen again at once. (Windows would let
    // another program share a port in use with it.)
    if (!error)
        Acceptor->set_option(net::socket_base::reuse_address(true), error);
#endif
    // "[::]" means every interface, the IPv4 ones too, on every system
    // (Windows would otherwise take IPv6 alone).
    if (!error && ip.is_v6() && ip.is_unspecified())
        Acceptor->set_option(net::ip::v6_only(false), error);
    if (!error)
        Acceptor->bind(endpoint, error);
    if (!error)
        Acceptor->listen(net::socket_base::max_listen_connections, error);
    if (error) {
        Acceptor.reset();
        Error = "cannot listen at " + where + ": " + OneLine(error.message());
        return false;
    }
    BoundPort = Acceptor->local_endpoint().port();
    LoopbackOnly = Address.Loopback;
    HandOff.Take(Taken); // rows of a run before this one, dropped
    Taken.clear();
    BlockHandOff.Take([](const TServedBlock&) {});
    FieldSpan.Add({});
    Ioc.restart();
    Running = true;
    Accept();
    TakeRowsLater();
    Thread = std::thread([this] {
        // A failed answer ends its connection, not the server.
        for (;;) {
            try {
                Ioc.run();
                return;
            } catch (const std::exception&) {
            }
        }
    });
    return true;
}

void TServeServer::TImpl::Accept()
{
    Acceptor->async_accept([this](beast::error_code Error, tcp::socket Socket) {
        if (!Acceptor->is_open())
            return;
        if (!Error) {
            Admit(std::move(Socket));
            return Accept();
        }
        // Out of descriptors or the like: try again a little later.
        AcceptRetry.expires_after(std::chrono::milliseconds{100});
        AcceptRetry.async_wait([this](beast::error_code Cancelled) {
            if (!Cancelled)
                Accept();
        });
    });
}

void TServeServer::TImpl::Admit(tcp::socket Socket)
{
    std::size_t serving = 0, refusing = 0;
    TConnection* longestWaiting = nullptr;
    for (TConnection* connection : Connections) {
        if (!connection->Open())
            continue;
        ++(connection->Refusing ? refusing : serving);
        if (!connection->Refusing && connection->Waiting &&
            (!longestWaiting || connection->WaitingSince < longestWaiting->WaitingSince))
            longestWaiting = connection;
    }
    bool refuse = false;
    if (serving >= MaxConnections) {
        if (longestWaiting)
            longestWaiting->Close();
        else
            refuse = true;
    }
    // Those told to come back later are limited too; past that a
    // connection is closed unanswered.
    if (refuse && refusing >= MaxConnections) {
        beast::error_code ignored;
        Socket.close(ignored);
        return;
    }
    beast::error_code ignored;
    Socket.set_option(net::socket_base::send_buffer_size(AnswerSendBuffer), ignored);
    std::make_shared<TConnection>(std::move(Socket), *this, refuse)->Start();
    CountOpen();
}

void TServeServer::TImpl::CountOpen()
{
    std::size_t open = 0;
    for (TConnection* connection : Connections)
        open += connection->Open();
    OpenConnections = open;
}

bool TServeServer::TImpl::Publish(const TLogRow& Row)
{
    return Running.load(std::memory_order_acquire) && HandOff.Push(Row);
}

bool TServeServer::TImpl::PublishBlock(std::span<const float> Samples, bool Follows,
                                       const TFieldSettings& Settings)
{
    return Running.load(std::memory_order_acquire) && BlockHandOff.Push(Samples, Follows, Settings);
}

// The rows are taken every TakeEvery, and before every answer: the meter
// never has to wake the server.
void TServeServer::TImpl::TakeRowsLater()
{
    TakeTimer.expires_after(TakeEvery);
    TakeTimer.async_wait([this](beast::error_code Cancelled) {
        // A wait that ended just before Stop cancelled it must not start
        // another, or the thread would never end.
        if (Cancelled || !Running)
            return;
        TakeRows();
        TakeRowsLater();
    });
}

void TServeServer::TImpl::TakeRows()
{
    Taken.clear();
    HandOff.Take(Taken);
    BlockHandOff.Take([this](const TServedBlock& Block) { FieldSpan.Add(Block); });
    std::vector<TConnection*> streams;
    for (TConnection* connection : Connections)
        if (connection->Streaming && connection->Open())
            streams.push_back(connection);
    for (const TLogRow& row : Taken) {
        History.Add(row);
        if (streams.empty())
            continue;
        const auto event = std::make_shared<const std::string>("data: " + CycleJson(row) + "\n\n");
        for (TConnection* connection : streams)
            connection->Send(event);
    }
}

void TServeServer::TImpl::CloseAll()
{
    beast::error_code ignored;
    Acceptor->close(ignored);
    AcceptRetry.cancel();
    TakeTimer.cancel();
    std::vector<std::shared_ptr<TConnection>> connections;
    for (TConnection* connection : Connections)
        connections.push_back(connection->shared_from_this());
    for (const auto& connection : connections)
        connection->Close();
}

void TServeServer::TImpl::Stop()
{
    if (!Thread.joinable())
        return;
    Running = false;
    net::post(Ioc, [this] { CloseAll(); });
    Thread.join();
    Acceptor.reset();
    BoundPort = 0;
    OpenConnections = 0;
}

TServeServer::TServeServer(std::string Version, std::chrono::milliseconds IdleTimeout)
    : Impl(std::make_unique<TImpl>(std::move(Version), IdleTimeout))
{
}

TServeServer::~TServeServer()
{
    Stop();
}

bool TServeServer::Start(const TServeAddress& Address, std::string& Error)
{
    return Impl->Start(Address, Error);
}

std::uint16_t TServeServer::Port() const
{
    return Impl->BoundPort;
}

void TServeServer::Stop()
{
    Impl->Stop();
}

bool TServeServer::Publish(const TLogRow& Row)
{
    return Impl->Publish(Row);
}

bool TServeServer::PublishBlock(std::span<const float> Samples, bool Follows,
                                const TFieldSettings& Settings)
{
    return Impl->PublishBlock(Samples, Follows, Settings);
}

std::size_t TServeServer::Connections() const
{
    return Impl->OpenConnections;
}
