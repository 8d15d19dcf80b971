/*
 * Takes apart the target of an HTTP request and reads two kinds of value that its query can carry,
 * a length in seconds and a point in time. ParseRequestTarget cuts at the delimiters first and
 * decodes the pieces afterwards, so an escaped & or = stays part of its name or value. The time
 * parser moves one position through the text with Number and Expect, which step forward only on a
 * match. Each parser takes the whole text or refuses it.
 */
#include "serve/RequestTarget.h"

#include "serve/HexDigit.h"

#include <charconv>

namespace
{

// On false, Decoded holds the part before the broken escape. A plus becomes a space in the path as
// well as in the query.
bool Decode(std::string_view Text, std::string& Decoded)
{
    Decoded.clear();
    for (std::size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == '+') {
            Decoded += ' ';
        } else if (Text[i] == '%') {
            // Both digits must lie within the text, and the second is read only if the first is
            // valid. "%41" gives 4 * 16 + 1 = 65, an A; "100%" is refused.
            const int high = i + 2 < Text.size() ? HexValue(Text[i + 1]) : -1;
            const int low = high >= 0 ? HexValue(Text[i + 2]) : -1;
            if (low < 0)
                return false;
            Decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            Decoded += Text[i];
        }
    }
    return true;
}

// Exactly Digits decimal digits at Text[At], advancing At.
bool Number(std::string_view Text, std::size_t& At, std::size_t Digits, int& Value)
{
    // Checked before any character is read. On failure At stays put, but Value may already have
    // changed.
    if (At + Digits > Text.size())
        return false;
    Value = 0;
    for (std::size_t i = 0; i < Digits; ++i) {
        const char c = Text[At + i];
        if (c < '0' || c > '9')
            return false;
        Value = Value * 10 + (c - '0');
    }
    At += Digits;
    return true;
}

// Steps over one character if it is among Choices.
bool Expect(std::string_view Text, std::size_t& At, std::string_view Choices)
{
    if (At >= Text.size() || Choices.find(Text[At]) == std::string_view::npos)
        return false;
    ++At;
    return true;
}

} // namespace

// Parsed is written only on success, Error only on failure. Names may repeat; the pairs keep their
// order.
bool ParseRequestTarget(std::string_view Target, TRequestTarget& Parsed, std::string& Error)
{
    if (Target.empty() || Target.front() != '/') {
        Error = "the request target is not an absolute path";
        return false;
    }
    const auto mark = Target.find('?');
    TRequestTarget result;
    // The zero byte is looked for after decoding, since "%00" yields one. Without a question mark,
    // mark is npos and substr takes the whole target.
    if (!Decode(Target.substr(0, mark), result.Path) ||
        result.Path.find('\0') != std::string::npos) {
        Error = "the path has a broken %-escape";
        return false;
    }
    if (mark != std::string_view::npos) {
        std::string_view query = Target.substr(mark + 1);
        while (!query.empty()) {
            const auto amp = query.find('&');
            const std::string_view pair = query.substr(0, amp);
            // The npos case needs its own branch: npos + 1 wraps to 0, and the loop would read the
            // same query for ever.
            query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
            if (pair.empty())
                continue;
            // Cuts at the first equals sign, so "a=b=c" has the value "b=c". "a" and "a=" both
            // give an empty value.
            const auto equals = pair.find('=');
            std::string name, value;
            if (!Decode(pair.substr(0, equals), name) ||
                (equals != std::string_view::npos && !Decode(pair.substr(equals + 1), value))) {
                Error = "the query has a broken %-escape";
                return false;
            }
            result.Query.emplace_back(std::move(name), std::move(value));
        }
    }
    Parsed = std::move(result);
    return true;
}

std::optional<double> ParseLookSeconds(std::string_view Text, double Longest)
{
    // from_chars takes no sign, space or hexadecimal prefix; "nan" and
    // "inf" it takes fall outside the range.
    double value = 0;
    const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    // The range test is written as a negation so that NaN, for which every comparison is false, is
    // refused. Zero is refused, Longest itself is taken.
    if (error != std::errc{} || end != Text.data() + Text.size() ||
        !(value > 0 && value <= Longest))
        return std::nullopt;
    return value;
}

// Needs a full date, a time with seconds, and an offset or Z. "2026-12-16T10:15:02.347+01:00"
// gives 09:15:02.347 UTC.
std::optional<std::chrono::system_clock::time_point> ParseIsoTime(std::string_view Text)
{
    using namespace std::chrono;
    std::size_t at = 0;
    int y, mo, d, h, mi, s;
    if (!Number(Text, at, 4, y) || !Expect(Text, at, "-") || !Number(Text, at, 2, mo) ||
        !Expect(Text, at, "-") || !Number(Text, at, 2, d) || !Expect(Text, at, "Tt") ||
        !Number(Text, at, 2, h) || !Expect(Text, at, ":") || !Number(Text, at, 2, mi) ||
        !Expect(Text, at, ":") || !Number(Text, at, 2, s))
        return std::nullopt;
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)},
                              day{static_cast<unsigned>(d)}};
    // ok() refuses days the calendar lacks, such as 30 February. A leap second, 60, is refused
    // too.
    if (!date.ok() || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    nanoseconds fraction{0};
    if (at < Text.size() && Text[at] == '.') {
        ++at;
        // The first digit counts 100 ms in nanoseconds, each later one a tenth of that: ".347"
        // adds 300, 40 and 7 ms. After nine digits scale is 0, so a longer run cannot overflow
        // before it is refused below.
        long long scale = 100'000'000;
        const std::size_t first = at;
        while (at < Text.size() && Text[at] >= '0' && Text[at] <= '9') {
            fraction += nanoseconds{(Text[at] - '0') * scale};
            scale /= 10;
            ++at;
        }
        if (at == first || at - first > 9)
            return std::nullopt;
    }
    minutes offset{0};
    if (at < Text.size() && (Text[at] == 'Z' || Text[at] == 'z')) {
        ++at;
    } else {
        if (at >= Text.size())
            return std::nullopt;
        const char sign = Text[at];
        int oh, om;
        // The space stands for a plus: an unescaped "+01:00" in a query comes out of Decode as "
        // 01:00".
        if (!Expect(Text, at, "+- ") || !Number(Text, at, 2, oh) || !Expect(Text, at, ":") ||
            !Number(Text, at, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offset = minutes{oh * 60 + om};
        if (sign == '-')
            offset = -offset;
    }
    if (at != Text.size())
        return std::nullopt;
    // The clock holds some 292 years either side of 1970: a time beyond is
    // taken as the clock's first or last, which for a "since" means the same.
    using TClock = system_clock::time_point;
    // Reckoned in whole seconds, where any four-digit year fits; in the clock's finer ticks a far
    // year could overflow before the bounds are tested. The offset is subtracted, as local time is
    // ahead of UTC by it.
    const sys_seconds whole = sys_days{date} + hours{h} + minutes{mi} + seconds{s} - offset;
    // The second's margin at either end leaves room for the fraction added last.
    const auto first = ceil<seconds>(TClock::min()) + seconds{1};
    const auto last = floor<seconds>(TClock::max()) - seconds{1};
    if (whole < first)
        return TClock::min();
    if (whole > last)
        return TClock::max();
    return time_point_cast<system_clock::duration>(whole) +
           duration_cast<system_clock::duration>(fraction);
}
