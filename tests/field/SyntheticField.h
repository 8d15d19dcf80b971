// Blocks of a known field, as the card gives them: the first channel's
// samples of tones, each given as the field it stands for, through a bare
// coil or a flat probe, rounded to 16 bits.
#pragma once

#include "field/FieldSettings.h"

#include <cstdint>
#include <vector>

// A block's first channel, and the RMS reading of a constant sample there.
inline constexpr int BlockSamples = 10001;
// The reading's scale as the meter has it at calibration 1.0: its factor
// times the root of the block's samples over the words it divides by.
extern const double MeterScale;

struct TTone {
    double Hz;
    double Field;     // uT RMS
    double Phase = 0; // radians, at the first sample of the signal
};

// The samples From to From + Count - 1 of the tones together; Probe and
// ReferenceHz as the field is analysed. Fails the test where a sample
// would not fit in 16 bits.
std::vector<std::int32_t> ToneSamples(const std::vector<TTone>& Tones, long From = 0,
                                      int Count = BlockSamples, TProbe Probe = TProbe::Coil,
                                      double ReferenceHz = 50);

// Noise as a coil and a card give it, of RmsLsb RMS over the block: white
// noise made pink (falling as 1 / f) or brown (1 / f^2, above 3.5 Hz).
// The same for a seed on every platform.
enum class TNoise { Pink, Brown };

// A block of Noise under the tones, through a bare coil at 50 Hz.
std::vector<std::int32_t> NoisySamples(const std::vector<TTone>& Tones, TNoise Noise, double RmsLsb,
                                       unsigned Seed);
