// The field analysis of the meter's blocks: the figures of each block, and
// a longer look over the last seconds of blocks that followed each other.
// Fed and asked on one thread.
#pragma once

#include "field/FieldFigures.h"
#include "field/FieldSettings.h"
#include "field/StretchAnalysis.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

// The longest look, in seconds: some 0.1 Hz between the bins.
inline constexpr double LongestLook = 10;

// The figures of the last blocks together.
struct TFieldLook {
    TFieldFigures Figures;
    TFieldSpectrum Spectrum;
    std::size_t Blocks = 0;
    double Seconds = 0; // the span they cover
};

// The scale that gives the reading from the RMS of Samples values, for a
// reading that takes Factor times the root of their sum of squares over
// Divisor: the meter divides by the words of both its block's halves.
inline double ReadingScale(double Factor, std::size_t Samples, std::size_t Divisor)
{
    return Factor * std::sqrt(static_cast<double>(Samples) / Divisor);
}

class TFieldAnalyser
{
public:
    // SpanSeconds: how much of the span is kept for Look, at most
    // LongestLook; the last block is always kept.
    explicit TFieldAnalyser(const TFieldSettings& Settings = {}, double SpanSeconds = LongestLook);

    // One block's first channel. Scale: the reading in uT at the reference
    // frequency per unit of the samples' RMS (ReadingScale). Follows:
    // whether the block follows the previous one without a gap; a block
    // that does not begins the span of the longer look anew.
    TFieldFigures AddBlock(std::span<const std::int32_t> Samples, double Scale, bool Follows);

    // The last blocks within Seconds (0 < Seconds <= LongestLook) of the
    // span, at least the last block; none without a block, or for Seconds
    // out of range.
    std::optional<TFieldLook> Look(double Seconds);

    // The last block added, in uT at the reference frequency, as the span
    // keeps it: for a look made elsewhere from the same samples.
    std::span<const float> LastBlock() const { return Block; }

private:
    TFieldSettings Settings;
    TStretchAnalyser BlockAnalyser, LookAnalyser;
    std::deque<std::vector<float>> Span; // the blocks in uT at the reference frequency
    std::size_t SpanSamples = 0, KeptSamples;
    std::vector<float> Block, Stretch;
};
