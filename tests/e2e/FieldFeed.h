// Sums of sines for the field's end-to-end tests: each tone given as the
// field it stands for through a bare coil whose scale was made at 50 Hz,
// fed one mixture after another, and the rows each mixture gave.
#pragma once

#include "e2e/RecordRows.h"
#include "support/PulseServer.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct FieldTone {
    double Hertz;
    double Field; // uT RMS; below 0 in the opposite phase
};

struct FieldMix {
    std::vector<FieldTone> Tones;
};

// The feeder's arguments that play Mix for good.
std::vector<std::string> FeedArguments(const FieldMix& Mix);
// "50 Hz 60 uT + 1000 Hz 16 uT".
std::string Describe(const FieldMix& Mix);
// The frequency of the mixture's strongest tone.
double Strongest(const FieldMix& Mix);

// When each mixture of a table played: the K-th from StartMs + K *
// SpanSeconds on, for SpanSeconds; silence after the last.
struct FeedSchedule {
    long long StartMs = 0; // since the epoch
    double SpanSeconds = 0;
    std::size_t Mixes = 0;
    long long EndMs() const;
};

// Feeds the mixtures of Table one after another, SpanSeconds each, and
// then silence.
FeedSchedule FeedTable(PulseServer& Audio, const std::vector<FieldMix>& Table,
                       double SpanSeconds = 3);

// The medians of the figures of a mixture's rows.
struct MixFigures {
    std::size_t Rows;
    double Field, Fundamental;
    std::optional<double> Thd; // none where most rows have none
    double Public, Occupational, FieldOverReading;
    double PublicWpm, OccupationalWpm;
    double Overrange; // 1 where most rows were overloaded, else 0
};

// The rows of the Mix-th mixture of Schedule: good rows whose block ended
// while it played, or up to a second later (the server's latency), and
// whose fundamental lies within 0.5 Hz of Hertz; a block that straddles two mixtures reads one of
// them or neither, and the median leaves it out. None for fewer than 5.
std::optional<MixFigures> FiguresOf(const std::vector<RecordRow>& Rows,
                                    const FeedSchedule& Schedule, std::size_t Mix, double Hertz);
