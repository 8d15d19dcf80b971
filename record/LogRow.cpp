/*
 * Turns one measuring cycle into a line of CSV text, built from left to right in a single string.
 * Numbers go through the locale-free helpers, and free text through the quoting one. A cycle
 * without data still gets every comma, so a row has the same number of cells whatever its status:
 * 8, 13 or 16, as the column set asks. Nothing is kept between calls.
 */
#include "record/ReadingLog.h"

#include "platform/Clock.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace
{

// std::to_chars ignores the locale: a Czech one keeps the full stop.
std::string Number(double Value, std::chars_format Format, int Precision)
{
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, Value, Format, Precision).ptr;
    return {text, end};
}

// The shortest text that reads back to the same number.
std::string Number(double Value)
{
    char text[64];
    return {text, std::to_chars(text, text + sizeof text, Value).ptr};
}

// A figure of the field, to the digits it is given with.
std::string Figure(double Value)
{
    return Number(PrintedFigure(Value));
}

// No value gives an empty cell, not a zero that would pass for a measurement.
std::string Figure(const std::optional<double>& Value)
{
    return Value ? Figure(*Value) : std::string();
}

// Quoted where the text would otherwise break the row.
std::string Field(const std::string& Text)
{
    if (Text.find_first_of(",\"\r\n") == std::string::npos)
        return Text;
    // Quotes inside the text are doubled: 5" becomes "5""".
    std::string quoted = "\"";
    for (char c : Text) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

} // namespace

const char* CycleStatusText(TCycleStatus Status)
{
    switch (Status) {
    case TCycleStatus::Ok:
        return "ok";
    case TCycleStatus::NoData:
        return "no-data";
    case TCycleStatus::DeviceError:
        break;
    }
    // Outside the switch, so that a value that is none of the enumerators also returns a text.
    return "device-error";
}

std::string FormatLogTime(std::chrono::system_clock::time_point Time)
{
    using namespace std::chrono;
    const auto milliseconds = floor<std::chrono::milliseconds>(Time).time_since_epoch().count();
    // Division rounds towards zero, so times before 1970 are shifted to round down: -1 ms gives
    // second -1, and the remainder printed below is 999, not a negative number.
    const auto seconds = milliseconds >= 0 ? milliseconds / 1000 : (milliseconds - 999) / 1000;
    const TLocalTime local = LocalTimeOf(seconds);
    // The sign is printed on its own, so the parts must be positive: -90 gives -01:30.
    const int offset = std::abs(local.OffsetMinutes);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", local.Year,
                  local.Month, local.Day, local.Hour, local.Minute, local.Second,
                  static_cast<int>(milliseconds - seconds * 1000),
                  local.OffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return text;
}

std::string FormatLogRow(const TLogRow& Row, TLogColumns Columns)
{
    std::string row = FormatLogTime(Row.Time) + ",";
    // Both branches end in the comma before the calibration, five in all, which keeps it in the
    // seventh column. Seventeen significant digits are enough for any double to read back
    // unchanged.
    if (Row.Status == TCycleStatus::Ok)
        row += Number(Row.Reading, std::chars_format::general, 17) + "," + Field(Row.Shown) + "," +
               Field(Row.Unit) + "," + std::to_string(Row.Range) + "," + Field(Row.Frequency) + ",";
    else
        row += ",,,,,";
    row += Number(Row.Calibration, std::chars_format::fixed, 2) + "," + CycleStatusText(Row.Status);
    if (Columns == TLogColumns::Eight)
        return row + "\r\n";
    const TFieldFigures* field =
        Row.Status == TCycleStatus::Ok && Row.Field ? &*Row.Field : nullptr;
    // From here on each cell brings the comma before it, as the status was written without one
    // after it.
    if (field)
        row += "," + Figure(field->Field) + "," + Figure(field->Fundamental) + "," +
               Figure(field->Thd) + "," + Figure(field->ExposurePublic) + "," +
               Figure(field->ExposureOccupational);
    else
        row += ",,,,,";
    if (Columns == TLogColumns::WithWeightedPeak) {
        if (field)
            row += std::string(field->Overrange ? ",1," : ",0,") +
                   Figure(field->ExposurePublicWpm) + "," + Figure(field->ExposureOccupationalWpm);
        else
            row += ",,,";
    }
    return row + "\r\n";
}
