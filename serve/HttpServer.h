// The meter's own HTTP server: the readings for a browser or Prometheus,
// served from a thread of its own. Only GET and HEAD, nothing read from
// the file system; see docs/api.md for what it answers.
#pragma once

#include "field/FieldSettings.h"
#include "record/ReadingLog.h"
#include "serve/ServeAddress.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class TServeServer
{
public:
    static constexpr std::size_t MaxConnections = 32;
    static constexpr std::size_t MaxHeadBytes = 8 * 1024;
    // Events that an event-stream client has not taken yet; past this the
    // client is dropped.
    static constexpr std::size_t MaxQueuedEventBytes = 256 * 1024;
    // The bodies of the answers being written, over every connection; an
    // answer that would take more is refused with 503 and Retry-After.
    // With the events of 32 streams (8 MiB), 32 read buffers (0.5 MiB) and
    // the copies of the rows that a history at its bounds is written from
    // (some 9 MiB) the server keeps within 32 MB. A full history at the
    // meter's rate, some 5 MiB as its bound counts it, goes to two clients
    // at once.
    static constexpr std::size_t MaxAnswerBytes = 12 * 1024 * 1024;

    // Version is the program's, for its build information among the
    // metrics. A connection that has sent no request for IdleTimeout is
    // closed, and so is one that has not taken an answer or an event in
    // that time.
    explicit TServeServer(std::string Version,
                          std::chrono::milliseconds IdleTimeout = std::chrono::seconds{10});
    ~TServeServer(); // stops the server
    TServeServer(const TServeServer&) = delete;
    TServeServer& operator=(const TServeServer&) = delete;

    // Binds and listens at Address and starts the server's thread. False,
    // with a one-line reason, when the address cannot be listened at (not
    // this machine's, in use, not allowed) or the server already runs.
    bool Start(const TServeAddress& Address, std::string& Error);
    // The port listened at (the one chosen for port 0); 0 when not running.
    std::uint16_t Port() const;
    // Closes every connection and ends the server's thread.
    void Stop();

    // One measuring cycle's row, from the measuring thread (one thread
    // only). Never waits for the server's thread: no lock, no system call.
    // False where the row is not kept: the server is not running, or it is
    // a ring's worth of rows (see TRowHandOff) behind.
    bool Publish(const TLogRow& Row);
    // The same cycle's block for the field's spectrum, from the same
    // thread: its samples in uT at the reference frequency (none for a
    // cycle without a block), whether it follows the one before, and how
    // it is analysed. Never waits either; false where it is not kept (a
    // TBlockHandOff behind: the next block then begins the span anew).
    bool PublishBlock(std::span<const float> Samples, bool Follows, const TFieldSettings& Settings);

    // Connections open now (for a caller that watches the limits).
    std::size_t Connections() const;

private:
    class TImpl;
    std::unique_ptr<TImpl> Impl;
};
