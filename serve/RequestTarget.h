// What a request asks for: the path and the query of its target, and the
// times a query may carry.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TRequestTarget {
    std::string Path;
    // The query's parameters in their order, names and values decoded.
    std::vector<std::pair<std::string, std::string>> Query;
};

// Splits "/path?a=1&b=x%20y" and decodes its query ("+" is a space, as in
// a form). False, with the reason, for a target that is not an absolute
// path or a query with a broken %-escape.
bool ParseRequestTarget(std::string_view Target, TRequestTarget& Parsed, std::string& Error);

// The seconds of a look over the field's blocks: a decimal number (as
// 2.5 or 1e1), greater than 0 and at most Longest, and nothing after it.
std::optional<double> ParseLookSeconds(std::string_view Text, double Longest);

// An ISO 8601 time as the record writes it, 2026-12-16T10:15:02.347+01:00,
// or with Z for UTC, with or without the fraction of a second. The offset
// is required: a time without one could be any of 24 hours. A space in
// place of the offset's "+" is taken as "+", since an unescaped "+" in a
// query reads as a space. A time beyond the clock's range is taken as
// the clock's first or last.
std::optional<std::chrono::system_clock::time_point> ParseIsoTime(std::string_view Text);
