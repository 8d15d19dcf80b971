// Arbitrary text through the server's own parsing of what a user or a
// client sends it: the listening address, a request's target and Host and
// the time of its query, with the invariants that must hold for any text.
#include "record/ReadingLog.h"
#include "serve/RequestTarget.h"
#include "serve/ServeAddress.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

namespace
{

void Require(bool Holds, const char* What)
{
    if (!Holds) {
        std::fprintf(stderr, "invariant broken: %s\n", What);
        std::abort();
    }
}

void Address(std::string_view Text)
{
    TServeAddress address;
    std::string error;
    if (!ParseServeAddress(Text, address, error)) {
        Require(!error.empty() && error.find('\n') == std::string::npos, "a one-line reason");
        return;
    }
    Require(!address.Host.empty(), "a host");
    // The address written back reads as the same address.
    const bool v6 = address.Host.find(':') != std::string::npos;
    const std::string again =
        (v6 ? "[" + address.Host + "]" : address.Host) + ":" + std::to_string(address.Port);
    TServeAddress reread;
    Require(ParseServeAddress(again, reread, error), "the address reads back");
    Require(reread.Host == address.Host && reread.Port == address.Port &&
                reread.Loopback == address.Loopback,
            "the same address read back");
}

void Target(std::string_view Text)
{
    TRequestTarget target;
    std::string error;
    if (!ParseRequestTarget(Text, target, error)) {
        Require(!error.empty(), "a reason");
        return;
    }
    Require(!Text.empty() && Text.front() == '/', "an absolute path");
    Require(target.Path.size() <= Text.size(), "decoding does not lengthen");
    for (const auto& [name, value] : target.Query)
        Require(name.size() + value.size() < Text.size(), "parameters within the query");
}

void Host(std::string_view Text)
{
    if (!IsLoopbackHost(Text))
        return;
    // A Host taken as this machine's, but for "localhost", is an address
    // that a meter listening there would call a loopback one.
    std::string host(Text);
    const bool bracketed = host.front() == '[';
    if (!bracketed && (host.front() < '0' || host.front() > '9'))
        return; // localhost
    if (bracketed ? host.back() == ']' : host.find(':') == std::string::npos)
        host += ":1";
    TServeAddress address;
    std::string error;
    Require(ParseServeAddress(host, address, error), "a loopback Host reads as an address");
    Require(address.Loopback, "the address is a loopback one");
}

void Time(std::string_view Text)
{
    using namespace std::chrono;
    const auto time = ParseIsoTime(Text);
    if (!time)
        return;
    // The record's text of the time reads back to it, to the millisecond,
    // where the time is well within the clock's range.
    const year_month_day date{floor<days>(*time)};
    if (date.year() < year{1700} || date.year() > year{2200})
        return;
    const auto again = ParseIsoTime(FormatLogTime(*time));
    Require(again && *again == floor<milliseconds>(*time), "the record's text reads back");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Offsets of whole minutes, as the record writes them.
    setenv("TZ", "UTC", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view text(reinterpret_cast<const char*>(Data), Size);
    Address(text);
    Target(text);
    Host(text);
    Time(text);
    return 0;
}
