#include "app/Serving.h"

#include "serve/HttpServer.h"

#include <memory>

namespace
{

// Made only when asked for: without --serve the meter opens no socket and
// starts no thread.
std::unique_ptr<TServeServer> Server;

} // namespace

bool StartServing(const TServeAddress& Address, const std::string& Version, std::uint16_t& Port,
                  std::string& Error)
{
    auto server = std::make_unique<TServeServer>(Version);
    if (!server->Start(Address, Error))
        return false;
    Port = server->Port();
    Server = std::move(server);
    return true;
}

bool Serving()
{
    return Server != nullptr;
}

void ServeCycle(const TLogRow& Row)
{
    if (Server)
        Server->Publish(Row);
}

void ServeCycleBlock(std::span<const float> Samples, bool Follows, const TFieldSettings& Settings)
{
    if (Server)
        Server->PublishBlock(Samples, Follows, Settings);
}
