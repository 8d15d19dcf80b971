/*
 * Runs tables of texts through two parsers: ParseRequestTarget, which splits a request target into
 * a decoded path and query pairs, and ParseIsoTime, which turns an ISO 8601 time with an offset
 * into a system_clock time. Each parser has a table of accepted texts with their results and a
 * list of texts it must refuse. The two meet in the query: decoding turns a bare + into a space,
 * so the time parser must also take an offset whose plus sign has become a space.
 */
#include "serve/RequestTarget.h"

#include <gtest/gtest.h>

namespace
{

using namespace std::chrono;
using TQuery = std::vector<std::pair<std::string, std::string>>;

// Target is the raw text as it stands in the request line; Path and Query are what is expected
// after percent-decoding, with the pairs in the order they were written.
struct TargetCase {
    const char* Target;
    const char* Path;
    TQuery Query;
};

TEST(RequestTarget, PathAndDecodedQuery)
{
    // The /a?x=1+2&&y&z=%7e%7E row holds most of the query's rules: + decodes to a space, the
    // empty piece between the two & gives no pair, y without = gets an empty value, and hex digits
    // count in either case. A pair is split at its first =, so k=v=w keeps v=w as the value.
    const TargetCase cases[] = {
        {"/", "/", {}},
        {"/metrics", "/metrics", {}},
        {"/api/v1/history?", "/api/v1/history", {}},
        {"/api/v1/history?since=2026-12-16T10:15:02.347%2B01:00",
         "/api/v1/history",
         {{"since", "2026-12-16T10:15:02.347+01:00"}}},
        {"/a?x=1+2&&y&z=%7e%7E", "/a", {{"x", "1 2"}, {"y", ""}, {"z", "~~"}}},
        {"/a%20b?k=v=w", "/a b", {{"k", "v=w"}}},
    };
    for (const TargetCase& c : cases) {
        TRequestTarget target;
        std::string error;
        // A refusal ends the test here, since the path and query compared below mean something
        // only after a successful parse.
        ASSERT_TRUE(ParseRequestTarget(c.Target, target, error)) << c.Target << ": " << error;
        EXPECT_EQ(target.Path, c.Path) << c.Target;
        EXPECT_EQ(target.Query, c.Query) << c.Target;
    }
}

TEST(RequestTarget, BrokenTargetsAreRefused)
{
    // A target must start with a slash, so the asterisk and absolute forms are refused too.
    // Escapes must be complete and hexadecimal in the path, in a query name (x%G1) and in a value,
    // and a decoded NUL is refused.
    for (const char* text : {"", "metrics", "*", "http://host/metrics", "/a%2", "/a%zz",
                             "/a?since=%", "/a?x%G1=1", "/a%00b"}) {
        TRequestTarget target;
        std::string error;
        EXPECT_FALSE(ParseRequestTarget(text, target, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// Builds the expected time from UTC parts. The sum has at least nanosecond precision because of
// Fraction, and system_clock may count in coarser ticks, so an explicit cast is needed to return
// it.
system_clock::time_point Utc(int Year, int Month, int Day, int Hour, int Minute, int Second,
                             nanoseconds Fraction = {})
{
    return time_point_cast<system_clock::duration>(sys_days{year{Year} / Month / Day} +
                                                   hours{Hour} + minutes{Minute} + seconds{Second} +
                                                   Fraction);
}

TEST(IsoTime, TimesWithTheirOffset)
{
    // The offset is subtracted to reach UTC, which can change the day and year: 22:30:00.999 at
    // -03:30 on 31 December 2025 is 02:00:00.999 on 1 January 2026. The row with a space before
    // 01:00 is an offset whose + was decoded as a space. A 64-bit count of nanoseconds reaches
    // only from 1677 to 2262, so valid dates outside it are expected to give the nearest end
    // rather than fail.
    const std::pair<const char*, system_clock::time_point> cases[] = {
        {"2026-12-16T10:15:02.347+01:00", Utc(2026, 12, 16, 9, 15, 2, milliseconds{347})},
        {"2026-12-16T10:15:02+01:00", Utc(2026, 12, 16, 9, 15, 2)},
        {"2026-12-16T10:15:02 01:00", Utc(2026, 12, 16, 9, 15, 2)},
        {"2026-12-16T09:15:02Z", Utc(2026, 12, 16, 9, 15, 2)},
        {"2026-12-16t09:15:02.5z", Utc(2026, 12, 16, 9, 15, 2, milliseconds{500})},
        {"2025-12-31T22:30:00.999-03:30", Utc(2026, 1, 1, 2, 0, 0, milliseconds{999})},
        {"2024-02-29T00:00:00.000000001+00:00", Utc(2024, 2, 29, 0, 0, 0, nanoseconds{1})},
        {"2026-01-01T00:30:00+01:00", Utc(2025, 12, 31, 23, 30, 0)},
        // Beyond the clock's range: its first and last.
        {"0000-01-01T00:00:00Z", system_clock::time_point::min()},
        {"1000-06-01T12:00:00.5+01:00", system_clock::time_point::min()},
        {"9999-12-31T23:59:59.999999999-23:59", system_clock::time_point::max()},
    };
    for (const auto& [text, time] : cases) {
        const auto parsed = ParseIsoTime(text);
        // Must stop the test on failure, because the next line dereferences the result.
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, time) << text;
    }
}

TEST(IsoTime, AnythingElseIsNotATime)
{
    // Each text misses the accepted form by one detail: no offset, a space instead of T, no
    // seconds, or ten fraction digits where nine are the most accepted. Dates are checked against
    // the calendar, so 29 February is refused in 2026 though taken in 2024, and a second of 60 is
    // refused as well.
    for (const char* text : {"",
                             "yesterday",
                             "2026-12-16",
                             "2026-12-16T10:15:02",
                             "2026-12-16T10:15:02.347",
                             "2026-12-16 10:15:02Z",
                             "2026-12-16T10:15Z",
                             "2026-13-01T00:00:00Z",
                             "2026-02-29T00:00:00Z",
                             "2026-12-32T00:00:00Z",
                             "2026-12-16T24:00:00Z",
                             "2026-12-16T10:60:00Z",
                             "2026-12-16T10:15:60Z",
                             "2026-12-16T10:15:02.Z",
                             "2026-12-16T10:15:02.1234567890Z",
                             "2026-12-16T10:15:02+1:00",
                             "2026-12-16T10:15:02+24:00",
                             "2026-12-16T10:15:02+01:60",
                             "2026-12-16T10:15:02+0100",
                             "2026-12-16T10:15:02Zjunk",
                             "26-12-16T10:15:02Z",
                             "+2026-12-16T10:15:02Z",
                             "2026-12-16T10:15:02.347+01:00 "}) {
        EXPECT_FALSE(ParseIsoTime(text)) << text;
    }
}

} // namespace
