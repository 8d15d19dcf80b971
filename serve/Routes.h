// What the server answers, path by path, apart from the networking: a new
// page is one more line in the route table of Routes.cpp.
#pragma once

#include "serve/FieldSpan.h"
#include "serve/ReadingHistory.h"
#include "serve/RequestTarget.h"

#include <cstddef>
#include <string>
#include <string_view>

struct TReply {
    unsigned Status = 200;
    std::string ContentType = "application/json";
    std::string Body;
    // The answer goes on as a stream of events, one per published cycle.
    bool EventStream = false;
    // Seconds after which to ask again, for Retry-After; 0 for none.
    unsigned RetryAfter = 0;
};

// The answer to GET (or HEAD) of Target: 404 for an unknown path, 400 for
// a query that cannot be used. Version is the program's, for the metrics.
// Room is the memory (bytes of body) the server can still take on for
// answers: one whose body would take more is 503, to be asked again in a
// second, and the history is refused so before it is written. Field is
// the span the spectrum is looked at in.
TReply Answer(const TRequestTarget& Target, const TReadingHistory& History, TFieldSpan& Field,
              std::string_view Version, std::size_t Room);

// A one-line plain-text answer, for errors; control characters in Line
// are written as \xNN.
TReply TextReply(unsigned Status, std::string Line);
