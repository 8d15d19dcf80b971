/*
 * Turns address text into a checked address, or into a yes or no about loopback, without looking
 * up a name. Both public functions cut the text at the closing bracket or the colon, give the
 * front to the IPv4 or IPv6 parser and the rest to the port parser. The address parsers return
 * numbers, so loopback is decided by value and not by spelling: "::1" and "0:0:0:0:0:0:0:1" are
 * the same.
 */
#include "serve/ServeAddress.h"

#include "serve/HexDigit.h"

#include <array>
#include <optional>

namespace
{

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "localhost" in any case, as host names are written.
bool IsLocalhost(std::string_view Name)
{
    constexpr std::string_view Localhost = "localhost";
    if (Name.size() != Localhost.size())
        return false;
    // Setting bit 0x20 turns 'L' (0x4c) into 'l' (0x6c). Each letter of Localhost has that bit
    // set, so nothing but its two cases can match.
    for (std::size_t i = 0; i < Name.size(); ++i)
        if ((Name[i] | 0x20) != Localhost[i])
            return false;
    return true;
}

std::string_view::size_type Count(std::string_view Text, char c)
{
    std::string_view::size_type n = 0;
    for (char t : Text)
        n += t == c;
    return n;
}

// Four decimal numbers of 0 to 255, without leading zeros (which some
// systems read as octal).
std::optional<std::array<std::uint8_t, 4>> ParseIpv4(std::string_view Text)
{
    std::array<std::uint8_t, 4> bytes{};
    std::size_t at = 0;
    for (int piece = 0; piece < 4; ++piece) {
        if (piece > 0) {
            if (at >= Text.size() || Text[at] != '.')
                return std::nullopt;
            ++at;
        }
        const std::size_t start = at;
        int value = 0;
        // Stops after three digits, so value stays at most 999 and cannot overflow. A fourth digit
        // is left in place and fails the next check: in "1270.0.0.1" the '0' after 127 stands
        // where a '.' must be.
        while (at < Text.size() && IsDigit(Text[at]) && at - start < 3)
            value = value * 10 + (Text[at++] - '0');
        const std::size_t digits = at - start;
        if (digits == 0 || value > 255 || (digits > 1 && Text[start] == '0'))
            return std::nullopt;
        bytes[piece] = static_cast<std::uint8_t>(value);
    }
    if (at != Text.size())
        return std::nullopt;
    return bytes;
}

// The text form of RFC 4291, section 2.2: eight groups of up to four hex
// digits, one "::" for a run of zero groups, an IPv4 address in place of
// the last two groups. No zone index.
std::optional<std::array<std::uint16_t, 8>> ParseIpv6(std::string_view Text)
{
    // Groups before the "::" gather in head, those after it in tail, since how many zeros lie
    // between is known only at the end of the text.
    std::array<std::uint16_t, 8> head{}, tail{};
    int heads = 0, tails = 0;
    bool compressed = false;
    std::size_t at = 0;
    // A leading "::" is taken here because the loop looks for one only behind a group. A single
    // leading colon gives an empty piece there and is refused.
    if (Text.substr(0, 2) == "::") {
        compressed = true;
        at = 2;
    }
    while (at < Text.size()) {
        std::array<std::uint16_t, 8>& groups = compressed ? tail : head;
        int& n = compressed ? tails : heads;
        const std::size_t end = Text.find(':', at);
        const std::string_view piece =
            Text.substr(at, end == std::string_view::npos ? end : end - at);
        if (piece.find('.') != std::string_view::npos) {
            // The IPv4 tail ends the text.
            const auto v4 = end == std::string_view::npos ? ParseIpv4(piece) : std::nullopt;
            // The address fills two groups, so at most six may stand before it.
            if (!v4 || heads + tails + 2 > 8)
                return std::nullopt;
            groups[n++] = static_cast<std::uint16_t>((*v4)[0] << 8 | (*v4)[1]);
            groups[n++] = static_cast<std::uint16_t>((*v4)[2] << 8 | (*v4)[3]);
            at = Text.size();
            break;
        }
        // An empty piece comes from a colon too many, as in "1:::2": after the "::" the next colon
        // is found at once.
        if (piece.empty() || piece.size() > 4 || heads + tails >= 8)
            return std::nullopt;
        unsigned value = 0;
        for (char c : piece) {
            const int digit = HexValue(c);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        groups[n++] = static_cast<std::uint16_t>(value);
        if (end == std::string_view::npos) {
            at = Text.size();
            break;
        }
        // A second "::" is refused, as the zeros could not be shared out between the two. After
        // "1::" the text is at its end, which is valid: the tail is just empty.
        if (Text.substr(end, 2) == "::") {
            if (compressed)
                return std::nullopt;
            compressed = true;
            at = end + 2;
        } else {
            at = end + 1;
            if (at == Text.size())
                return std::nullopt; // a trailing single colon
        }
    }
    // "::" has to stand for at least one group, so at most seven may be written beside it; without
    // it there must be exactly eight.
    if (compressed ? heads + tails > 7 : heads != 8)
        return std::nullopt;
    std::array<std::uint16_t, 8> groups{};
    for (int i = 0; i < heads; ++i)
        groups[i] = head[i];
    // The tail is set against the end and the gap stays zero: "1::2:3" gives groups[0] = 1,
    // groups[6] = 2 and groups[7] = 3.
    for (int i = 0; i < tails; ++i)
        groups[8 - tails + i] = tail[i];
    return groups;
}

bool LoopbackIpv6(const std::array<std::uint16_t, 8>& Groups)
{
    bool zeroHead = true;
    for (int i = 0; i < 5; ++i)
        zeroHead = zeroHead && Groups[i] == 0;
    if (zeroHead && Groups[5] == 0 && Groups[6] == 0 && Groups[7] == 1)
        return true; // ::1
    // An IPv4-mapped address of 127.0.0.0/8.
    return zeroHead && Groups[5] == 0xffff && Groups[6] >> 8 == 127;
}

// The text in quotes, its control characters as \xNN, so that the reason
// stays one line.
std::string Quoted(std::string_view Text)
{
    std::string quoted = "\"";
    for (char c : Text) {
        // Without the cast, bytes above 0x7f would be negative where char is signed, and the
        // letters of UTF-8 text would be escaped as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            const char* hex = "0123456789abcdef";
            quoted += std::string("\\x") + hex[byte >> 4] + hex[byte & 15];
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

bool ParsePort(std::string_view Text, std::uint16_t& Port, std::string& Error)
{
    if (Text.empty()) {
        Error = "the port is missing";
        return false;
    }
    unsigned long value = 0;
    for (char c : Text) {
        // Testing value before it grows keeps it below 655360 however many digits follow. The last
        // digit is tested only after the loop: "65536" gets through here and is refused there.
        if (!IsDigit(c) || value > 65535) {
            Error = "the port must be a number from 0 to 65535";
            return false;
        }
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value > 65535) {
        Error = "the port must be a number from 0 to 65535";
        return false;
    }
    Port = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

bool ParseServeAddress(std::string_view Text, TServeAddress& Address, std::string& Error)
{
    TServeAddress parsed;
    // Text without a colon is a port alone; Host and Loopback then keep the defaults of
    // TServeAddress.
    std::string_view port = Text;
    if (!Text.empty() && Text.front() == '[') {
        const auto close = Text.find(']');
        if (close == std::string_view::npos) {
            Error = "the IPv6 address has no closing bracket";
            return false;
        }
        if (close + 1 >= Text.size() || Text[close + 1] != ':') {
            Error = "the IPv6 address in brackets must be followed by :PORT";
            return false;
        }
        // The check above found a ':' behind the bracket, so close + 2 is at most the length of
        // Text and the substr for the port cannot throw.
        const auto groups = ParseIpv6(Text.substr(1, close - 1));
        if (!groups) {
            Error = Quoted(Text.substr(1, close - 1)) + " is not an IPv6 address";
            return false;
        }
        parsed.Host = std::string(Text.substr(1, close - 1));
        parsed.Loopback = LoopbackIpv6(*groups);
        port = Text.substr(close + 2);
    } else if (Count(Text, ':') > 1) {
        Error = "an IPv6 address must be written in brackets, as [::1]:8080";
        return false;
    } else if (const auto colon = Text.find(':'); colon != std::string_view::npos) {
        const std::string_view host = Text.substr(0, colon);
        const auto bytes = ParseIpv4(host);
        if (!bytes) {
            Error =
                Quoted(host) + " is not an IPv4 address (host names are not taken, only addresses)";
            return false;
        }
        parsed.Host = std::string(host);
        parsed.Loopback = (*bytes)[0] == 127;
        port = Text.substr(colon + 1);
    }
    if (!ParsePort(port, parsed.Port, Error))
        return false;
    // Address is written only here, so a failed call leaves the caller's value as it was.
    Address = parsed;
    return true;
}

bool IsLoopbackHost(std::string_view Host)
{
    std::string_view name = Host, port;
    bool loopback = false;
    if (!Host.empty() && Host.front() == '[') {
        const auto close = Host.find(']');
        if (close == std::string_view::npos)
            return false;
        const std::string_view rest = Host.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return false;
        // In both branches port keeps its leading colon, which tells "localhost" (no port,
        // accepted) from "localhost:" (an empty port, refused).
        port = rest;
        const auto groups = ParseIpv6(Host.substr(1, close - 1));
        loopback = groups && LoopbackIpv6(*groups);
    } else {
        const auto colon = Host.find(':');
        if (colon != std::string_view::npos) {
            name = Host.substr(0, colon);
            port = Host.substr(colon);
        }
        const auto bytes = ParseIpv4(name);
        // A name that parses as IPv4 is judged by its first byte alone; only other names are
        // compared with localhost. An IPv6 address without brackets is cut at its first colon and
        // matches neither.
        loopback = bytes ? (*bytes)[0] == 127 : IsLocalhost(name);
    }
    std::uint16_t number = 0;
    std::string error;
    // The test for an empty port comes first, as substr(1) would throw on an empty view.
    return loopback && (port.empty() || ParsePort(port.substr(1), number, error));
}
