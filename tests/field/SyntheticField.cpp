/*
 * Builds the sample blocks that the field tests feed to the analyser. ToneValues works out the
 * tones as unrounded doubles in sample units; ToneSamples and NoisySamples both pass their values
 * through Rounded at the end, so noise and tones are added first and rounded once.
 */
#include "tests/field/SyntheticField.h"

#include "field/FieldAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

// The last argument comes to 20001. The scale is about 0.0861 uT per unit, sqrt(10001 / 20001) *
// 0.1217268.
const double MeterScale = ReadingScale(0.1217268, BlockSamples, 2 * BlockSamples - 1);

namespace
{

std::vector<std::int32_t> Rounded(const std::vector<double>& Values)
{
    std::vector<std::int32_t> samples(Values.size());
    for (std::size_t i = 0; i < Values.size(); ++i) {
        const long rounded = std::lround(Values[i]);
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value. The loop
        // goes on, but the test has failed.
        EXPECT_TRUE(rounded >= -32768 && rounded <= 32767) << "sample " << i << ": " << Values[i];
        samples[i] = static_cast<std::int32_t>(rounded);
    }
    return samples;
}

std::vector<double> ToneValues(const std::vector<TTone>& Tones, long From, int Count, TProbe Probe,
                               double ReferenceHz)
{
    std::vector<double> values(Count);
    for (int i = 0; i < Count; ++i) {
        // Time counts from the signal's start, so a block with From 10001 continues one of 10001
        // samples without a jump in phase.
        const double t = static_cast<double>(From + i) / 44100;
        double value = 0;
        for (const TTone& tone : Tones) {
            // The coil's voltage grows with the frequency; the scale gives
            // uT at the reference frequency.
            const double rms = tone.Field * (Probe == TProbe::Coil ? tone.Hz / ReferenceHz : 1.0);
            // From uT RMS to a peak in sample units: 100 uT at 50 Hz, for a coil referred to 50
            // Hz, gives 1.414 * 100 / 0.0861, some 1643 units; at 150 Hz three times that.
            value += std::numbers::sqrt2 * rms / MeterScale *
                     std::cos(2 * std::numbers::pi * tone.Hz * t + tone.Phase);
        }
        values[i] = value;
    }
    return values;
}

// A normal deviate from the generator's own words (Box and Muller): the
// standard library's distributions differ between platforms.
double Normal(std::mt19937& Words)
{
    // The half keeps u above 0, where the logarithm would be infinite. Separate statements fix the
    // order in which the two words are drawn.
    const double u = (Words() + 0.5) / 4294967296.0;
    const double v = Words() / 4294967296.0;
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * std::numbers::pi * v);
}

} // namespace

std::vector<std::int32_t> ToneSamples(const std::vector<TTone>& Tones, long From, int Count,
                                      TProbe Probe, double ReferenceHz)
{
    return Rounded(ToneValues(Tones, From, Count, Probe, ReferenceHz));
}

std::vector<std::int32_t> NoisySamples(const std::vector<TTone>& Tones, TNoise Noise, double RmsLsb,
                                       unsigned Seed)
{
    std::mt19937 words(Seed);
    std::vector<double> noise(BlockSamples);
    // P. Kellet's three poles for pink noise; one leaky integrator for
    // brown. Run in for a second, so that the block is the filters' own.
    double b0 = 0, b1 = 0, b2 = 0;
    for (int i = -44100; i < BlockSamples; ++i) {
        const double white = Normal(words);
        double value;
        if (Noise == TNoise::Pink) {
            b0 = 0.99765 * b0 + white * 0.0990460;
            b1 = 0.96300 * b1 + white * 0.2965164;
            b2 = 0.57000 * b2 + white * 1.0526913;
            value = b0 + b1 + b2 + white * 0.1848;
        } else {
            // The pole sets the corner: 44100 * (1 - 0.9995) / (2 pi) is about 3.5 Hz.
            b0 = 0.9995 * b0 + white;
            value = b0;
        }
        if (i >= 0)
            noise[i] = value;
    }
    double mean = 0, squares = 0;
    for (double x : noise)
        mean += x;
    mean /= BlockSamples;
    for (double x : noise)
        squares += (x - mean) * (x - mean);
    // With the mean taken off, the noise has exactly RmsLsb RMS over this block before rounding,
    // whatever the filter's gain.
    const double scale = RmsLsb / std::sqrt(squares / BlockSamples);
    std::vector<double> values = ToneValues(Tones, 0, BlockSamples, TProbe::Coil, 50);
    for (int i = 0; i < BlockSamples; ++i)
        values[i] += (noise[i] - mean) * scale;
    return Rounded(values);
}
