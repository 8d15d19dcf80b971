#include "serve/ReadingJson.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace
{

// Keys in the record's order, for a reader who compares the two.
using TJson = nlohmann::ordered_json;

// The factor as the record writes it, with two decimals, so that both
// carry the same number.
double RecordedCalibration(double Factor)
{
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, Factor, std::chars_format::fixed, 2).ptr;
    double value = Factor;
    std::from_chars(text, end, value);
    return value;
}

TJson Optional(const std::optional<double>& Value)
{
    return Value ? TJson(*Value) : TJson(nullptr);
}

TJson Cycle(const TLogRow& Row)
{
    const bool measured = Row.Status == TCycleStatus::Ok;
    TJson cycle;
    cycle["time"] = FormatLogTime(Row.Time);
    cycle["reading"] = measured ? TJson(Row.Reading) : TJson(nullptr);
    cycle["shown"] = measured ? Row.Shown : std::string();
    cycle["unit"] = measured ? Row.Unit : std::string();
    cycle["range"] = measured ? TJson(Row.Range) : TJson(nullptr);
    cycle["frequency"] = measured && !Row.Frequency.empty() ? TJson(Row.Frequency) : TJson(nullptr);
    cycle["calibration"] = RecordedCalibration(Row.Calibration);
    cycle["status"] = CycleStatusText(Row.Status);
    return cycle;
}

TJson Minute(const TMinuteAggregate& Minute)
{
    TJson minute;
    minute["time"] = FormatLogTime(Minute.Start);
    minute["min"] = Optional(Minute.Min);
    minute["mean"] = Optional(Minute.Mean);
    minute["max"] = Optional(Minute.Max);
    minute["cycles"] = Minute.Cycles;
    minute["good"] = Minute.Good;
    return minute;
}

TJson Summary(const TReadingSummary& Summary)
{
    TJson summary;
    summary["min"] = Optional(Summary.Min);
    summary["mean"] = Optional(Summary.Mean);
    summary["max"] = Optional(Summary.Max);
    summary["good_share"] = Optional(Summary.GoodShare);
    summary["cycles"] = Summary.Cycles;
    summary["good"] = Summary.Good;
    return summary;
}

// Texts come from the display; a byte that is not UTF-8 is replaced rather
// than failing the answer.
std::string Text(const TJson& Json)
{
    return Json.dump(-1, ' ', false, TJson::error_handler_t::replace);
}

} // namespace

std::string CycleJson(const TLogRow& Row)
{
    return Text(Cycle(Row));
}

std::string HistoryJson(const std::vector<TLogRow>& Rows,
                        const std::vector<TMinuteAggregate>& Minutes)
{
    TJson history;
    TJson& cycles = history["cycles"] = TJson::array();
    for (const TLogRow& row : Rows)
        cycles.push_back(Cycle(row));
    TJson& minutes = history["minutes"] = TJson::array();
    for (const TMinuteAggregate& minute : Minutes)
        minutes.push_back(Minute(minute));
    return Text(history);
}

std::string StatisticsJson(const TReadingHistory& History)
{
    TJson statistics;
    statistics["since_start"] = Summary(History.SinceStart());
    statistics["last_minute"] = Summary(History.LastMinute());
    statistics["last_hour"] = Summary(History.LastHour());
    const TStatusCounts& counts = History.Counts();
    statistics["counts"] = {
        {"ok", counts.Ok}, {"no-data", counts.NoData}, {"device-error", counts.DeviceError}};
    return Text(statistics);
}
