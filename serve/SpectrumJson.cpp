/*
 * Writes the JSON of a look by appending to one string, key by key in a fixed order, without
 * building a document first. Seconds and the spectrum's first and step go out in full, the figures
 * rounded by PrintedFigure, and the chart's values to four digits.
 */
#include "serve/SpectrumJson.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <optional>

namespace
{

// The scalars as nlohmann::json writes them, as in the cycles.
void Number(std::string& Out, double Value)
{
    // dump() writes a NaN or an infinity as null, so the text stays valid JSON.
    Out += nlohmann::json(Value).dump();
}

// A figure of the field, to the digits it is given with.
void Figure(std::string& Out, double Value)
{
    Number(Out, PrintedFigure(Value));
}

void Optional(std::string& Out, const std::optional<double>& Value)
{
    if (Value)
        Figure(Out, *Value);
    else
        Out += "null";
}

void ChartValue(std::string& Out, double Value)
{
    char text[32];
    // Four significant digits fit easily: 12345.6 becomes "1.235e+04". to_chars adds no
    // terminating zero, so the returned ptr marks the end, and it ignores the locale, so the
    // decimal sign stays a point.
    Out.append(text,
               std::to_chars(text, text + sizeof text, Value, std::chars_format::general, 4).ptr);
}

} // namespace

std::string SpectrumJson(const TFieldLook& Look)
{
    const TFieldFigures& figures = Look.Figures;
    std::string out = "{\"seconds\":";
    Number(out, Look.Seconds);
    out += ",\"blocks\":" + std::to_string(Look.Blocks) + ",\"field\":";
    Figure(out, figures.Field);
    out += ",\"fundamental\":";
    Optional(out, figures.Fundamental);
    out += ",\"thd\":";
    Optional(out, figures.Thd);
    out += ",\"exposure\":{\"icnirp2010_public\":";
    Figure(out, figures.ExposurePublic);
    out += ",\"icnirp2010_occupational\":";
    Figure(out, figures.ExposureOccupational);
    out += ",\"icnirp2010_public_wpm\":";
    Figure(out, figures.ExposurePublicWpm);
    out += ",\"icnirp2010_occupational_wpm\":";
    Figure(out, figures.ExposureOccupationalWpm);
    out += "},\"components\":[";
    for (std::size_t i = 0; i < figures.Components.size(); ++i) {
        out += i == 0 ? "{\"frequency\":" : ",{\"frequency\":";
        Figure(out, figures.Components[i].FrequencyHz);
        out += ",\"field\":";
        Figure(out, figures.Components[i].Field);
        out += '}';
    }
    const TFieldSpectrum& spectrum = Look.Spectrum;
    out += "],\"spectrum\":{\"first\":";
    Number(out, spectrum.FirstHz);
    out += ",\"step\":";
    Number(out, spectrum.StepHz);
    out += ",\"values\":[";
    // Room for a comma and ten characters, as in 1.234e-308, per value, and 3 for the closing
    // "]}}", so the long list does not make the string grow again and again.
    out.reserve(out.size() + spectrum.Values.size() * 11 + 3);
    for (std::size_t i = 0; i < spectrum.Values.size(); ++i) {
        if (i > 0)
            out += ',';
        ChartValue(out, spectrum.Values[i]);
    }
    out += "]}}";
    return out;
}
