#include "field/FieldAnalyser.h"

#include "field/SpectrumTransform.h"

#include <algorithm>

namespace
{

// Zero padding to 1.6 times the block (16200 samples): a bin falls within
// a third of a block's bin from each tone, and the bins beside its peak lie
// high on its main lobe. Its frequency is then found within 0.01 Hz from
// 15 Hz on, against 0.23 Hz without the padding, for some 55 us more per
// block (bench/FieldBench.cpp).
constexpr double BlockPadding = 1.6;
// The ends of the card's 16-bit range: a sample there may have been cut.
constexpr std::int32_t LowestSample = -32768, HighestSample = 32767;

} // namespace

TFieldAnalyser::TFieldAnalyser(const TFieldSettings& Settings, double SpanSeconds)
    : Settings(Settings),
      KeptSamples(static_cast<std::size_t>(std::min(SpanSeconds, LongestLook) * FieldSampleRate))
{
}

TFieldFigures TFieldAnalyser::AddBlock(std::span<const std::int32_t> Samples, double Scale,
                                       bool Follows)
{
    Block.resize(Samples.size());
    for (std::size_t i = 0; i < Samples.size(); ++i)
        Block[i] = static_cast<float>(Samples[i] * Scale);
    if (!Follows) {
        Span.clear();
        SpanSamples = 0;
    }
    Span.push_back(Block);
    SpanSamples += Block.size();
    while (SpanSamples > KeptSamples && Span.size() > 1) {
        SpanSamples -= Span.front().size();
        Span.pop_front();
    }
    const auto length =
        FastLength(static_cast<std::size_t>(std::ceil(Block.size() * BlockPadding)));
    TFieldFigures figures = BlockAnalyser.Analyse(Block, length, Settings, false).Figures;
    figures.Overrange = std::any_of(Samples.begin(), Samples.end(), [](std::int32_t s) {
        return s <= LowestSample || s >= HighestSample;
    });
    return figures;
}

std::optional<TFieldLook> TFieldAnalyser::Look(double Seconds)
{
    if (Span.empty() || !(Seconds > 0 && Seconds <= LongestLook))
        return std::nullopt;
    const auto most = static_cast<std::size_t>(Seconds * FieldSampleRate);
    std::size_t blocks = 1, samples = Span.back().size();
    while (blocks < Span.size() && samples + Span[Span.size() - 1 - blocks].size() <= most)
        samples += Span[Span.size() - 1 - blocks++].size();
    Stretch.clear();
    for (std::size_t b = Span.size() - blocks; b < Span.size(); ++b)
        Stretch.insert(Stretch.end(), Span[b].begin(), Span[b].end());
    TStretchAnalysis analysis = LookAnalyser.Analyse(Stretch, FastLength(samples), Settings, true);
    return TFieldLook{std::move(analysis.Figures), std::move(analysis.Spectrum), blocks,
                      samples / FieldSampleRate};
}
