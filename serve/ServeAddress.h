// Where the meter's HTTP server listens: "[HOST:]PORT" as given on the
// command line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct TServeAddress {
    std::string Host = "127.0.0.1"; // an IPv4 or IPv6 literal, without brackets
    std::uint16_t Port = 0;         // 0: any free port
    bool Loopback = true;           // reachable from this machine only
};

// Reads "PORT", "IPV4:PORT" or "[IPV6]:PORT". Only address literals are
// taken: a host name would be looked up, and could then name another
// interface than the one meant. False, with a one-line English reason, for
// anything else.
bool ParseServeAddress(std::string_view Text, TServeAddress& Address, std::string& Error);

// Whether a request's Host names this machine by a loopback address or as
// localhost: "127.0.0.1", "[::1]", "localhost", each with or without a
// port. A name is not looked up; only "localhost" is taken as one.
bool IsLoopbackHost(std::string_view Host);
