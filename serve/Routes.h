// What the server answers, path by path, apart from the networking: a new
// page is one more line in the route table of Routes.cpp.
#pragma once

#include "serve/ReadingHistory.h"
#include "serve/RequestTarget.h"

#include <string>
#include <string_view>

struct TReply {
    unsigned Status = 200;
    std::string ContentType = "application/json";
    std::string Body;
    // The answer goes on as a stream of events, one per published cycle.
    bool EventStream = false;
};

// The answer to GET (or HEAD) of Target: 404 for an unknown path, 400 for
// a query that cannot be used. Version is the program's, for the metrics.
TReply Answer(const TRequestTarget& Target, const TReadingHistory& History,
              std::string_view Version);

// A one-line plain-text answer, for errors; control characters in Line
// are written as \xNN.
TReply TextReply(unsigned Status, std::string Line);
