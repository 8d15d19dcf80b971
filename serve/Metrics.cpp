/*
 * Writes the state of a TReadingHistory as Prometheus's text format, one string built from front
 * to back. MetricsText takes the last row, the last good row and the outcome counts, and for each
 * metric puts a Family header before its samples. A header is written even when no sample follows
 * it, so an absent value shows as a family without a line. Plain samples go through Sample; those
 * with labels are put together in place, as Sample writes none.
 */
#include "serve/Metrics.h"

#include <charconv>
#include <cmath>

namespace
{

// Shortest text that reads back to the same number, a full stop whatever
// the locale; Go's spellings of the values without one.
std::string Value(double Number)
{
    // Handled before to_chars, which would write these values as "nan" and "inf".
    if (std::isnan(Number))
        return "NaN";
    if (std::isinf(Number))
        return Number > 0 ? "+Inf" : "-Inf";
    // The shortest text of a double takes 24 characters at most, so 32 always suffice and the
    // error code needs no look. The text has no terminating zero: the string is made from the two
    // pointers.
    char text[32];
    return {text, std::to_chars(text, text + sizeof text, Number).ptr};
}

// Escapes the three characters that would end or break a quoted label value. A quote or backslash
// gets a backslash before it and is then added itself by the else below; a newline becomes the two
// characters \n, so the sample stays on one line.
std::string LabelValue(std::string_view Text)
{
    std::string escaped;
    for (char c : Text) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

// Help goes in as it is, so it must hold no newline or backslash. Call it once for a metric,
// before its samples and with the same name.
void Family(std::string& Text, const char* Name, const char* Type, const char* Help)
{
    Text += std::string("# HELP ") + Name + " " + Help + "\n# TYPE " + Name + " " + Type + "\n";
}

// For a metric without labels. The closing newline matters: the format ends each line with one,
// the last included.
void Sample(std::string& Text, const char* Name, double Number)
{
    Text += std::string(Name) + " " + Value(Number) + "\n";
}

// To the millisecond, as the cycles' times are written.
double UnixSeconds(std::chrono::system_clock::time_point Time)
{
    using namespace std::chrono;
    // floor goes to the earlier millisecond: 2.3479 s becomes 2347 ms and is written as 2.347.
    return static_cast<double>(floor<milliseconds>(Time).time_since_epoch().count()) / 1000.0;
}

} // namespace

// Takes whole, unsigned numbers only: "  50Hz" gives 50, while "50.5Hz", "50 Hz" and "-50Hz" give
// none, and so does a number too large for an int.
std::optional<double> PanelFrequency(std::string_view Caption)
{
    const auto first = Caption.find_first_not_of(' ');
    if (first == std::string_view::npos || Caption.size() < 3 ||
        Caption.substr(Caption.size() - 2) != "Hz")
        return std::nullopt;
    // Cannot underflow: the caption ends in "Hz", so its first character that is no space lies at
    // size - 2 at the latest. For "  50Hz", first is 2 and the length is 6 - 2 - 2 = 2.
    const std::string_view digits = Caption.substr(first, Caption.size() - 2 - first);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The order matters: for " Hz" digits is empty and from_chars reports an error, so front() is
    // not reached. The minus needs its own test since from_chars accepts one.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.front() == '-')
        return std::nullopt;
    return value;
}

std::string MetricsText(const TReadingHistory& History, std::string_view Version)
{
    std::string text;
    // References into History, and the pointers measured and field lead into it too: it must not
    // take a new row while the text is made.
    const std::optional<TLogRow>& last = History.Last();
    const std::optional<TLogRow>& lastGood = History.LastGood();
    // The field's metrics are there only while the last cycle measured it,
    // so that Prometheus marks them stale while the cycles fail, rather
    // than keep the last good value.
    const TLogRow* measured = last && last->Status == TCycleStatus::Ok ? &*last : nullptr;

    Family(text, "talvek_reading", "gauge",
           "The last cycle's reading, in the unit the display shows (mT, mV or V); absent "
           "while the last cycle failed.");
    if (measured)
        Sample(text, "talvek_reading", measured->Reading);

    Family(text, "talvek_cycles_total", "counter", "Measuring cycles by their outcome.");
    const TStatusCounts& counts = History.Counts();
    // Counts of zero are written as well, so that all three series exist before the first failure.
    // The pairs must share one type for the list to be deduced.
    for (const auto& [status, count] :
         {std::pair{"ok", counts.Ok}, std::pair{"no-data", counts.NoData},
          std::pair{"device-error", counts.DeviceError}})
        text += std::string("talvek_cycles_total{status=\"") + status + "\"} " +
                std::to_string(count) + "\n";

    Family(text, "talvek_calibration_factor", "gauge", "The calibration factor of the last cycle.");
    // From last, not measured: a failed cycle's calibration factor and time are reported too.
    if (last)
        Sample(text, "talvek_calibration_factor", last->Calibration);

    Family(text, "talvek_range_full_scale", "gauge",
           "The full scale of the last cycle's range, in the reading's unit; absent while the "
           "last cycle failed.");
    if (measured)
        Sample(text, "talvek_range_full_scale", measured->Range);

    Family(text, "talvek_last_cycle_timestamp_seconds", "gauge",
           "When the last cycle's block ended, in seconds since the Unix epoch.");
    if (last)
        Sample(text, "talvek_last_cycle_timestamp_seconds", UnixSeconds(last->Time));

    Family(text, "talvek_last_good_cycle_timestamp_seconds", "gauge",
           "When the last good cycle's block ended, in seconds since the Unix epoch.");
    // Stays at its old time while cycles fail, so the gap to the last cycle's time tells how long
    // the failure has gone on.
    if (lastGood)
        Sample(text, "talvek_last_good_cycle_timestamp_seconds", UnixSeconds(lastGood->Time));

    Family(text, "talvek_frequency_hertz", "gauge",
           "The frequency the last cycle measured; absent while none is measured.");
    if (measured)
        if (const auto frequency = PanelFrequency(measured->Frequency))
            Sample(text, "talvek_frequency_hertz", *frequency);

    // The field's figures, in base units (the field in tesla), with the
    // digits the record gives them.
    const TFieldFigures* field = measured && measured->Field ? &*measured->Field : nullptr;
    Family(text, "talvek_field_tesla", "gauge",
           "The last cycle's frequency-true field within the band, RMS, in tesla; absent while "
           "the last cycle failed.");
    // Rounded to the record's digits first and scaled from microtesla afterwards: a figure of 50
    // becomes about 0.00005 T.
    if (field)
        Sample(text, "talvek_field_tesla", PrintedFigure(field->Field) * 1e-6);

    Family(text, "talvek_exposure_ratio", "gauge",
           "The last cycle's exposure index, the sum of each tone's field over its reference "
           "level (1 is at the level); absent while the last cycle failed.");
    // One sample for each reference, told apart by the label; the weighted peak family below uses
    // the same label values, so that the two can be matched.
    if (field)
        for (const auto& [reference, ratio] :
             {std::pair{"icnirp2010_public", PrintedFigure(field->ExposurePublic)},
              std::pair{"icnirp2010_occupational", PrintedFigure(field->ExposureOccupational)}})
            text += std::string("talvek_exposure_ratio{reference=\"") + reference + "\"} " +
                    Value(ratio) + "\n";

    Family(text, "talvek_exposure_wpm_ratio", "gauge",
           "The last cycle's exposure index by the weighted peak method, the peak over the block "
           "of the sum of each tone's weighted field over its reference level (1 is at the "
           "level); absent while the last cycle failed.");
    if (field)
        for (const auto& [reference, ratio] :
             {std::pair{"icnirp2010_public", PrintedFigure(field->ExposurePublicWpm)},
              std::pair{"icnirp2010_occupational", PrintedFigure(field->ExposureOccupationalWpm)}})
            text += std::string("talvek_exposure_wpm_ratio{reference=\"") + reference + "\"} " +
                    Value(ratio) + "\n";

    Family(text, "talvek_overrange", "gauge",
           "1 where a sample of the last cycle's block lay at an end of the card's range (the "
           "field and the exposure are then at least what they read), else 0; absent while the "
           "last cycle failed.");
    if (field)
        Sample(text, "talvek_overrange", field->Overrange ? 1 : 0);

    Family(text, "talvek_fundamental_hertz", "gauge",
           "The frequency of the last cycle's strongest tone; absent while the last cycle "
           "failed or had no tone.");
    // A good cycle can have field figures and still no tone, hence the second test.
    if (field && field->Fundamental)
        Sample(text, "talvek_fundamental_hertz", PrintedFigure(*field->Fundamental));

    Family(text, "talvek_thd_ratio", "gauge",
           "The last cycle's total harmonic distortion: the RMS of the fundamental's harmonics "
           "2 to 40 within the band over the fundamental; absent while the last cycle failed, "
           "had no tone, or had no harmonic it could tell.");
    if (field && field->Thd)
        Sample(text, "talvek_thd_ratio", PrintedFigure(*field->Thd));

    Family(text, "talvek_build_info", "gauge", "The program's version, as a label; always 1.");
    // The version comes from the caller and is the only label text here that is not a literal, so
    // it alone is escaped.
    text += "talvek_build_info{version=\"" + LabelValue(Version) + "\"} 1\n";
    return text;
}
