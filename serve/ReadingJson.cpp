#include "serve/ReadingJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace
{

// Each value's text as nlohmann::json writes it; a tree, its keys in the
// order given, for the statistics alone.
using TJson = nlohmann::ordered_json;

// The longest texts of the values whose length is not told without
// writing them: a double's shortest text that reads back the same, 17
// digits with a sign, a point and an exponent (-1.2345678901234567e-308);
// a time as FormatLogTime writes it, into 39 characters at most, quoted.
constexpr std::size_t MaxDoubleBytes = 24;
// A figure of the field, six significant digits: -1.23457e-308.
constexpr std::size_t MaxFigureBytes = 13;
constexpr std::size_t MaxTimeBytes = 39 + 2;
constexpr std::string_view Null = "null";

// Texts come from the display; a byte that is not UTF-8 is replaced rather
// than failing the answer.
std::string Text(const TJson& Json)
{
    return Json.dump(-1, ' ', false, TJson::error_handler_t::replace);
}

// Printable ASCII but the quote and the backslash: JSON writes it as it
// is, between quotes.
bool Plain(std::string_view Value)
{
    return std::all_of(Value.begin(), Value.end(), [](unsigned char Byte) {
        return Byte >= 0x20 && Byte < 0x7f && Byte != '"' && Byte != '\\';
    });
}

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

// Writes the values into a text, as nlohmann::json dumps them.
class TTextOut
{
public:
    explicit TTextOut(std::string& Text) : Out(Text) {}
    void Raw(std::string_view Bytes) { Out += Bytes; }
    void String(std::string_view Value)
    {
        if (!Plain(Value))
            return Raw(Text(TJson(std::string(Value))));
        Out += '"';
        Out += Value;
        Out += '"';
    }
    void Time(TTime Value) { String(FormatLogTime(Value)); }
    void Number(double Value) { Raw(Text(TJson(Value))); }
    void Figure(double Value) { Number(PrintedFigure(Value)); }
    template <class TInteger> void Integer(TInteger Value) { Raw(std::to_string(Value)); }

private:
    std::string& Out;
};

// Counts the most bytes the same values can take as a text.
class TBoundOut
{
public:
    void Raw(std::string_view Bytes) { Total += Bytes.size(); }
    // A byte of a text that is not plain takes six at most (\u001f); one
    // that is not UTF-8 becomes the replacement character's three.
    void String(std::string_view Value)
    {
        Total += (Plain(Value) ? Value.size() : 6 * Value.size()) + 2;
    }
    void Time(TTime) { Total += MaxTimeBytes; }
    void Number(double) { Total += MaxDoubleBytes; }
    void Figure(double) { Total += MaxFigureBytes; }
    template <class TInteger> void Integer(TInteger Value)
    {
        Total += std::to_string(Value).size();
    }
    std::size_t Bytes() const { return Total; }

private:
    std::size_t Total = 0;
};

template <class TOut> void Optional(TOut& Out, const std::optional<double>& Value)
{
    if (Value)
        Out.Number(*Value);
    else
        Out.Raw(Null);
}

// The keys in the record's order, for a reader who compares the two.
template <class TOut> void Cycle(TOut& Out, const TLogRow& Row)
{
    const bool measured = Row.Status == TCycleStatus::Ok;
    Out.Raw("{\"time\":");
    Out.Time(Row.Time);
    Out.Raw(",\"reading\":");
    Optional(Out, measured ? std::optional<double>(Row.Reading) : std::nullopt);
    Out.Raw(",\"shown\":");
    Out.String(measured ? std::string_view(Row.Shown) : std::string_view());
    Out.Raw(",\"unit\":");
    Out.String(measured ? std::string_view(Row.Unit) : std::string_view());
    Out.Raw(",\"range\":");
    if (measured)
        Out.Integer(Row.Range);
    else
        Out.Raw(Null);
    Out.Raw(",\"frequency\":");
    if (measured && !Row.Frequency.empty())
        Out.String(Row.Frequency);
    else
        Out.Raw(Null);
    Out.Raw(",\"calibration\":");
    Out.Number(RecordedCalibration(Row.Calibration));
    Out.Raw(",\"status\":");
    Out.String(CycleStatusText(Row.Status));
    // The field analysis of the block, after the record's own columns.
    const TFieldFigures* field = measured && Row.Field ? &*Row.Field : nullptr;
    const auto figure = [&](const std::optional<double>& Value) {
        if (field && Value)
            Out.Figure(*Value);
        else
            Out.Raw(Null);
    };
    Out.Raw(",\"field\":");
    figure(field ? std::optional<double>(field->Field) : std::nullopt);
    Out.Raw(",\"fundamental\":");
    figure(field ? field->Fundamental : std::nullopt);
    Out.Raw(",\"thd\":");
    figure(field ? field->Thd : std::nullopt);
    Out.Raw(",\"exposure\":");
    if (field) {
        Out.Raw("{\"icnirp2010_public\":");
        Out.Figure(field->ExposurePublic);
        Out.Raw(",\"icnirp2010_occupational\":");
        Out.Figure(field->ExposureOccupational);
        Out.Raw(",\"icnirp2010_public_wpm\":");
        Out.Figure(field->ExposurePublicWpm);
        Out.Raw(",\"icnirp2010_occupational_wpm\":");
        Out.Figure(field->ExposureOccupationalWpm);
        Out.Raw("}");
    } else {
        Out.Raw(Null);
    }
    Out.Raw(",\"overrange\":");
    if (field)
        Out.Raw(field->Overrange ? "true" : "false");
    else
        Out.Raw(Null);
    Out.Raw("}");
}

template <class TOut> void Minute(TOut& Out, const TMinuteAggregate& Minute)
{
    Out.Raw("{\"time\":");
    Out.Time(Minute.Start);
    Out.Raw(",\"min\":");
    Optional(Out, Minute.Min);
    Out.Raw(",\"mean\":");
    Optional(Out, Minute.Mean);
    Out.Raw(",\"max\":");
    Optional(Out, Minute.Max);
    Out.Raw(",\"cycles\":");
    Out.Integer(Minute.Cycles);
    Out.Raw(",\"good\":");
    Out.Integer(Minute.Good);
    Out.Raw("}");
}

template <class TOut>
void History(TOut& Out, const std::vector<TLogRow>& Rows,
             const std::vector<TMinuteAggregate>& Minutes)
{
    Out.Raw("{\"cycles\":[");
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        if (i > 0)
            Out.Raw(",");
        Cycle(Out, Rows[i]);
    }
    Out.Raw("],\"minutes\":[");
    for (std::size_t i = 0; i < Minutes.size(); ++i) {
        if (i > 0)
            Out.Raw(",");
        Minute(Out, Minutes[i]);
    }
    Out.Raw("]}");
}

TJson Summary(const TReadingSummary& Summary)
{
    const auto optional = [](const std::optional<double>& Value) {
        return Value ? TJson(*Value) : TJson(nullptr);
    };
    TJson summary;
    summary["min"] = optional(Summary.Min);
    summary["mean"] = optional(Summary.Mean);
    summary["max"] = optional(Summary.Max);
    summary["good_share"] = optional(Summary.GoodShare);
    summary["cycles"] = Summary.Cycles;
    summary["good"] = Summary.Good;
    return summary;
}

} // namespace

std::string CycleJson(const TLogRow& Row)
{
    std::string text;
    TTextOut out(text);
    Cycle(out, Row);
    return text;
}

std::string HistoryJson(const std::vector<TLogRow>& Rows,
                        const std::vector<TMinuteAggregate>& Minutes)
{
    // Reserved whole, so that the text is never copied as it grows.
    std::string text;
    text.reserve(HistoryJsonBound(Rows, Minutes));
    TTextOut out(text);
    History(out, Rows, Minutes);
    return text;
}

std::size_t HistoryJsonBound(const std::vector<TLogRow>& Rows,
                             const std::vector<TMinuteAggregate>& Minutes)
{
    TBoundOut bound;
    History(bound, Rows, Minutes);
    return bound.Bytes();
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
