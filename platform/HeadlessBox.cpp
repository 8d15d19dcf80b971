/*
 * Formats the time stamp first, then appends the text byte by byte.
 */
#include "platform/HeadlessBox.h"

#include "platform/Clock.h"

#include <cstdio>
#include <cstdlib>

std::string HeadlessBoxLine(const std::string& Text, std::chrono::system_clock::time_point Time)
{
    using namespace std::chrono;
    const TLocalTime local = LocalTimeOf(floor<seconds>(Time).time_since_epoch().count());
    // The sign is printed separately, so the parts must be positive: -90 minutes becomes -01:30.
    const int offset = std::abs(local.OffsetMinutes);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d ", local.Year,
                  local.Month, local.Day, local.Hour, local.Minute, local.Second,
                  local.OffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    std::string line = stamp;
    // Carriage returns are dropped, so a CR LF pair leaves one blank.
    for (char c : Text)
        if (c != '\r')
            line += c == '\n' ? ' ' : c;
    return line + "\n";
}
