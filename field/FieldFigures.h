// What the field analysis gives for a block or a longer span.
#pragma once

#include <optional>
#include <vector>

// One tone of the field.
struct TFieldComponent {
    double FrequencyHz;
    double Field; // uT RMS
};

struct TFieldFigures {
    // The RMS of the field within the band, in uT: of its tones, each over
    // whole cycles, and of what no tone explains, each weighed by its
    // frequency. A steady field reads the same whatever part of a cycle
    // the stretch's ends hold.
    double Field = 0;
    // The tones down to 1 % of the strongest's field, by frequency.
    std::vector<TFieldComponent> Components;
    // The strongest tone's frequency; none without a tone.
    std::optional<double> Fundamental;
    // The RMS of the fundamental's harmonics 2 to 40 within the band, over
    // the fundamental; none without a tone.
    std::optional<double> Thd;
    // Sum of each tone's field over its reference level (ICNIRP 2010):
    // 1.0 is at the level.
    double ExposurePublic = 0;
    double ExposureOccupational = 0;
    // The weighted peak method's index over the stretch (WeightedPeak.h):
    // at most the sum above, less where the tones' peaks never meet.
    double ExposurePublicWpm = 0;
    double ExposureOccupationalWpm = 0;
    // Whether a sample of the block lay at either end of the card's range:
    // the signal was cut there, and the field and the exposure are at
    // least what they read.
    bool Overrange = false;
};

// A figure of the field as the record and the served answers give it: six
// significant digits, more than the analysis vouches for, and no digits
// that only the float arithmetic made.
double PrintedFigure(double Value);

// The field's spectrum within the band, for a chart: Values[i] is the
// field (uT RMS) of a tone at FirstHz + i * StepHz.
struct TFieldSpectrum {
    double FirstHz = 0;
    double StepHz = 0;
    std::vector<double> Values;
};
