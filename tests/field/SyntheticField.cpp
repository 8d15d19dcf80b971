#include "tests/field/SyntheticField.h"

#include "field/FieldAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

const double MeterScale = ReadingScale(0.1217268, BlockSamples, 2 * BlockSamples - 1);

std::vector<std::int32_t> ToneSamples(const std::vector<TTone>& Tones, long From, int Count,
                                      TProbe Probe, double ReferenceHz)
{
    std::vector<std::int32_t> samples(Count);
    for (int i = 0; i < Count; ++i) {
        const double t = static_cast<double>(From + i) / 44100;
        double value = 0;
        for (const TTone& tone : Tones) {
            // The coil's voltage grows with the frequency; the scale gives
            // uT at the reference frequency.
            const double rms = tone.Field * (Probe == TProbe::Coil ? tone.Hz / ReferenceHz : 1.0);
            value += std::numbers::sqrt2 * rms / MeterScale *
                     std::cos(2 * std::numbers::pi * tone.Hz * t + tone.Phase);
        }
        const long rounded = std::lround(value);
        EXPECT_TRUE(rounded >= -32768 && rounded <= 32767) << "sample " << i << ": " << value;
        samples[i] = static_cast<std::int32_t>(rounded);
    }
    return samples;
}
