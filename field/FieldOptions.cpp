/*
 * Turns option texts into field settings. Each parser writes its result only once the text has
 * passed its checks, so a refusal leaves the caller's earlier values alone and sets only Error.
 * Numbers go through one strict helper, which gives nothing for a text it cannot use whole.
 */
#include "field/FieldOptions.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace
{

std::string Quoted(std::string_view Text)
{
    // Parentheses are needed: braces would make a string of two characters, the first with code 1.
    std::string quoted(1, '"');
    quoted.append(Text);
    quoted += '"';
    return quoted;
}

// A finite decimal number that is the whole text, read whatever the locale.
std::optional<double> Number(std::string_view Text)
{
    double value = 0;
    const char* end = Text.data() + Text.size();
    const auto [at, error] = std::from_chars(Text.data(), end, value);
    // from_chars stops at the first character that doesn't fit, so "50Hz" yields 50 with at short
    // of end and is refused here. It also accepts "inf" and "nan", which isfinite turns away.
    if (Text.empty() || error != std::errc() || at != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

bool ParseCoilReference(std::string_view Text, double& Hertz, std::string& Error)
{
    const std::optional<double> value = Number(Text);
    if (!value) {
        Error = Quoted(Text) + " is not a frequency in Hz";
        return false;
    }
    // A reference of 0 would make FieldWeight 0 for a coil at every frequency.
    if (*value <= 0) {
        Error = "the reference frequency must be above 0 Hz, not " + std::string(Text);
        return false;
    }
    Hertz = *value;
    return true;
}

bool ParseProbe(std::string_view Text, TProbe& Probe, std::string& Error)
{
    if (Text == "coil")
        Probe = TProbe::Coil;
    else if (Text == "flat")
        Probe = TProbe::Flat;
    else {
        Error = Quoted(Text) + " is not a probe: coil or flat";
        return false;
    }
    return true;
}

bool ParseBand(std::string_view Text, double& LowHz, double& HighHz, std::string& Error)
{
    // A minus sign that leads the text belongs to the lower edge.
    const std::size_t dash = Text.find('-', 1);
    // Without a dash both edges stay empty and the text is refused as no band. "-5-100" splits
    // into -5 and 100, so it gets the message about the lower edge instead.
    const std::optional<double> low =
        dash == std::string_view::npos ? std::nullopt : Number(Text.substr(0, dash));
    const std::optional<double> high =
        dash == std::string_view::npos ? std::nullopt : Number(Text.substr(dash + 1));
    if (!low || !high) {
        Error = Quoted(Text) + " is not a band LO-HI in Hz, as 10-3000";
        return false;
    }
    if (*low < LowestBandEdge) {
        Error = "the band must not begin below 1 Hz: " + std::string(Text);
        return false;
    }
    if (*low >= *high) {
        Error = "the band's lower edge must be below its upper edge: " + std::string(Text);
        return false;
    }
    // With the edges already in order, this limit and the one on the lower edge bound both.
    if (*high > HighestBandEdge) {
        Error = "the band must not end above 20000 Hz: " + std::string(Text);
        return false;
    }
    LowHz = *low;
    HighHz = *high;
    return true;
}
