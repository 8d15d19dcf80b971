/*
 * Checks a file name pattern and fills it in from a local time. The scans take a % and the
 * character after it as one unit, so in "%%Y" the Y is plain text. Filling in refuses nothing: it
 * relies on the check for that.
 */
#include "record/RecordName.h"

#include "platform/Clock.h"

#include <cstdio>
#include <string_view>

std::string RefusedRecordName(const std::string& Pattern)
{
    for (std::size_t i = 0; i < Pattern.size(); ++i) {
        if (Pattern[i] != '%')
            continue;
        if (i + 1 == Pattern.size())
            return "a lone % ends the file name (%% writes a percent sign)";
        const char field = Pattern[++i];
        if (std::string_view("YmdH%").find(field) == std::string::npos)
            return std::string("%") + field +
                   " is no field of a file name: only %Y, %m, %d, %H and %% are";
    }
    return {};
}

bool RecordNameHasFields(const std::string& Pattern)
{
    // Written as i + 1 < size, since size - 1 would wrap round on an empty pattern.
    for (std::size_t i = 0; i + 1 < Pattern.size(); ++i) {
        if (Pattern[i] != '%')
            continue;
        if (Pattern[i + 1] != '%')
            return true;
        ++i;
    }
    return false;
}

std::string RecordFileName(const std::string& Pattern, std::chrono::system_clock::time_point Time)
{
    using namespace std::chrono;
    // floor rounds towards the past even before 1970, where a cast would round up to the next
    // second.
    const TLocalTime local = LocalTimeOf(floor<seconds>(Time).time_since_epoch().count());
    std::string name;
    for (std::size_t i = 0; i < Pattern.size(); ++i) {
        if (Pattern[i] != '%' || i + 1 == Pattern.size()) {
            name += Pattern[i];
            continue;
        }
        char text[8];
        switch (Pattern[++i]) {
        case 'Y':
            std::snprintf(text, sizeof text, "%04d", local.Year);
            break;
        case 'm':
            std::snprintf(text, sizeof text, "%02d", local.Month);
            break;
        case 'd':
            std::snprintf(text, sizeof text, "%02d", local.Day);
            break;
        case 'H':
            std::snprintf(text, sizeof text, "%02d", local.Hour);
            break;
        // Gives % for %%; an unchecked field loses its percent sign, so "%S" becomes "S".
        default:
            std::snprintf(text, sizeof text, "%c", Pattern[i]);
        }
        name += text;
    }
    return name;
}
