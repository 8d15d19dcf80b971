/*
 * Turns mixtures of field tones into the feeder's arguments, plays a table of them, and later
 * reduces the record's rows to medians for one mixture. FeedTable takes the wall-clock time just
 * before feeding and returns it in a schedule; FiguresOf cuts one mixture's rows out of the record
 * by that schedule, so both need times counted from the epoch.
 */
#include "e2e/FieldFeed.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{

// The reading per unit of a block's RMS (measure/MeasureAmplitude.cpp).
const double ReadingScale = 0.1217268 * std::sqrt(10001.0 / 20001);
constexpr double ReferenceHz = 50;

// The feeder's HZ:AMPLITUDE+... for a mixture; a tone's peak through a
// bare coil grows with its frequency.
std::string MixText(const FieldMix& Mix)
{
    // FeedTable's closing silence comes through here: a tone of amplitude 0.
    if (Mix.Tones.empty())
        return "50:0";
    std::string text;
    for (const FieldTone& tone : Mix.Tones) {
        // 40 uT at 50 Hz gives a peak of about 657; at 150 Hz three times that, about 1972. A
        // field below 0 gives a negative peak, which is the opposite phase.
        const double peak = std::sqrt(2.0) * tone.Field * (tone.Hertz / ReferenceHz) / ReadingScale;
        char part[64];
        std::snprintf(part, sizeof part, "%s%.17g:%.17g", text.empty() ? "" : "+", tone.Hertz,
                      peak);
        text += part;
    }
    return text;
}

double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    const std::size_t half = Values.size() / 2;
    // Values must not be empty, as half - 1 would wrap around. An even count gives the mean of the
    // two middle values.
    return Values.size() % 2 ? Values[half] : (Values[half - 1] + Values[half]) / 2;
}

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::vector<std::string> FeedArguments(const FieldMix& Mix)
{
    return {"tones", "3600", MixText(Mix)};
}

std::string Describe(const FieldMix& Mix)
{
    std::string text;
    for (const FieldTone& tone : Mix.Tones) {
        char part[64];
        std::snprintf(part, sizeof part, "%s%g Hz %g uT", text.empty() ? "" : " + ", tone.Hertz,
                      tone.Field);
        text += part;
    }
    return text.empty() ? "silence" : text;
}

double Strongest(const FieldMix& Mix)
{
    // An empty mixture throws here. Fields are compared with their sign, so {50, 100} with {150,
    // -40} gives 50 Hz; of equal tones the first wins.
    const FieldTone* strongest = &Mix.Tones.at(0);
    for (const FieldTone& tone : Mix.Tones)
        if (tone.Field > strongest->Field)
            strongest = &tone;
    return strongest->Hertz;
}

long long FeedSchedule::EndMs() const
{
    return StartMs + std::llround(Mixes * SpanSeconds * 1000);
}

FeedSchedule FeedTable(PulseServer& Audio, const std::vector<FieldMix>& Table, double SpanSeconds)
{
    char span[32];
    std::snprintf(span, sizeof span, "%g", SpanSeconds);
    std::vector<std::string> arguments = {"tones", span};
    for (const FieldMix& mix : Table)
        arguments.push_back(MixText(mix));
    // The silence is not counted in the schedule's Mixes, so EndMs is where it begins.
    arguments.push_back(MixText({}));
    // The feeder's first sample is no earlier than this.
    const long long start = NowMs();
    Audio.Feed(arguments);
    return {start, SpanSeconds, Table.size()};
}

std::optional<MixFigures> FiguresOf(const std::vector<RecordRow>& Rows,
                                    const FeedSchedule& Schedule, std::size_t Mix, double Hertz)
{
    const long long from = Schedule.StartMs + std::llround(Mix * Schedule.SpanSeconds * 1000);
    // With spans of 3 s, mixture 3 takes rows from 9 s to 13 s after the start. The last second
    // overlaps mixture 4, whose rows the check of the fundamental drops where the frequencies
    // differ.
    const long long to = from + std::llround(Schedule.SpanSeconds * 1000) + 1000;
    std::vector<double> field, fundamental, thd, exposurePublic, occupational, overReading,
        publicWpm, occupationalWpm, overrange;
    for (const RecordRow& row : Rows) {
        const long long at = Milliseconds(row[Time]);
        // The order matters: rows of an eight-column record lack the later columns, and stod
        // throws on an empty fundamental.
        if (row.size() <= ExposureOccupationalWpm || row[Status] != "ok" || at <= from || at > to ||
            row[Fundamental].empty() || std::abs(std::stod(row[Fundamental]) - Hertz) > 0.5)
            continue;
        field.push_back(std::stod(row[FieldColumn]));
        fundamental.push_back(std::stod(row[Fundamental]));
        if (!row[Thd].empty())
            thd.push_back(std::stod(row[Thd]));
        exposurePublic.push_back(std::stod(row[ExposurePublic]));
        occupational.push_back(std::stod(row[ExposureOccupational]));
        overReading.push_back(field.back() / std::stod(row[ReadingColumn]));
        publicWpm.push_back(std::stod(row[ExposurePublicWpm]));
        occupationalWpm.push_back(std::stod(row[ExposureOccupationalWpm]));
        overrange.push_back(std::stod(row[Overrange]));
    }
    if (field.size() < 5)
        return std::nullopt;
    // More than half of the rows must have a THD: 4 of 6 give a median, 3 of 6 give none.
    const std::optional<double> distortion =
        thd.size() * 2 > field.size() ? std::optional(Median(thd)) : std::nullopt;
    // The order must follow MixFigures' members; swapped doubles would still compile.
    return MixFigures{field.size(),        Median(field),          Median(fundamental),
                      distortion,          Median(exposurePublic), Median(occupational),
                      Median(overReading), Median(publicWpm),      Median(occupationalWpm),
                      Median(overrange)};
}
