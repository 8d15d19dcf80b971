#include "serve/Routes.h"

#include "serve/Metrics.h"
#include "serve/PageAssets.h"
#include "serve/ReadingJson.h"
#include "serve/SpectrumJson.h"

#include <optional>

namespace
{

struct TContext {
    const TRequestTarget& Target;
    const TReadingHistory& History;
    TFieldSpan& Field;
    std::string_view Version;
    std::size_t Room;
};

struct TRoute {
    std::string_view Path;
    TReply (*Handler)(const TContext&);
};

// Before the first cycle there is no current cycle to tell of: 503, as
// for a service that is not ready yet.
TReply Current(const TContext& Context)
{
    const std::optional<TLogRow>& last = Context.History.Last();
    if (!last)
        return TextReply(503, "no measuring cycle has ended yet");
    return {200, "application/json", CycleJson(*last)};
}

// The answers being written take the memory the server keeps for them:
// this one waits until some have gone.
TReply Busy()
{
    TReply reply = TextReply(503, "the meter is busy writing other answers; try again in a second");
    reply.RetryAfter = 1;
    return reply;
}

TReply History(const TContext& Context)
{
    std::optional<TTime> since;
    for (const auto& [name, value] : Context.Target.Query) {
        if (name != "since")
            continue;
        if (since)
            return TextReply(400, "since is given more than once");
        since = ParseIsoTime(value);
        if (!since)
            return TextReply(400, "since must be an ISO 8601 time with its offset, as "
                                  "2026-12-16T10:15:02.347+01:00");
    }
    const std::vector<TLogRow> rows = Context.History.RowsAfter(since);
    const std::vector<TMinuteAggregate> minutes = Context.History.MinutesAfter(since);
    if (HistoryJsonBound(rows, minutes) > Context.Room)
        return Busy();
    return {200, "application/json", HistoryJson(rows, minutes)};
}

// Without a block there is no spectrum to tell of: 503, as for the
// current cycle before the first.
TReply Spectrum(const TContext& Context)
{
    std::optional<double> seconds;
    bool given = false;
    for (const auto& [name, value] : Context.Target.Query) {
        if (name != "seconds")
            continue;
        if (given)
            return TextReply(400, "seconds is given more than once");
        given = true;
        seconds = ParseLookSeconds(value, LongestLook);
        if (!seconds)
            return TextReply(400, "seconds must be a number above 0 and at most 10, as 2.5");
    }
    const TFieldLook* look = Context.Field.Look(seconds);
    if (look == nullptr)
        return TextReply(503,
                         "no block of the field: none measured yet, or the last cycle had none");
    return {200, "application/json", SpectrumJson(*look)};
}

TReply Statistics(const TContext& Context)
{
    return {200, "application/json", StatisticsJson(Context.History)};
}

TReply Events(const TContext&)
{
    TReply reply{200, "text/event-stream", ""};
    reply.EventStream = true;
    return reply;
}

TReply Metrics(const TContext& Context)
{
    return {200, MetricsContentType, MetricsText(Context.History, Context.Version)};
}

constexpr TRoute RouteTable[] = {
    {"/api/v1/current", Current},       {"/api/v1/history", History},
    {"/api/v1/statistics", Statistics}, {"/api/v1/events", Events},
    {"/api/v1/spectrum", Spectrum},     {"/metrics", Metrics},
};

} // namespace

TReply TextReply(unsigned Status, std::string Line)
{
    // A reason may tell what the request brought: its control characters
    // (a line break, an escape for a terminal) are written as \xNN, so that
    // the answer stays one plain line.
    std::string text;
    for (const char c : Line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            constexpr const char* Hex = "0123456789abcdef";
            text += std::string("\\x") + Hex[byte >> 4] + Hex[byte & 15];
        } else {
            text += c;
        }
    }
    return {Status, "text/plain; charset=utf-8", text + "\n"};
}

namespace
{

TReply Routed(const TContext& Context)
{
    for (const TRoute& route : RouteTable)
        if (route.Path == Context.Target.Path)
            return route.Handler(Context);
    for (const TPageAsset& asset : PageAssets())
        if (asset.Path == Context.Target.Path)
            return {200, std::string(asset.ContentType), std::string(asset.Body)};
    return TextReply(404, "no such resource: " + Context.Target.Path);
}

} // namespace

TReply Answer(const TRequestTarget& Target, const TReadingHistory& History, TFieldSpan& Field,
              std::string_view Version, std::size_t Room)
{
    TReply reply = Routed({Target, History, Field, Version, Room});
    if (reply.Body.size() > Room)
        return Busy();
    return reply;
}
