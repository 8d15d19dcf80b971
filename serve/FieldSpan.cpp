/*
 * Joins blocks that follow each other into one contiguous stretch and analyses its newest part on
 * demand. Add begins anew or appends, then trims whole blocks from the front. Look counts blocks
 * back from the newest and keeps its result, which the next Add discards.
 */
#include "serve/FieldSpan.h"

#include "field/SpectrumTransform.h"

#include <span>

namespace
{

constexpr auto LongestSpanSamples = static_cast<std::size_t>(LongestLook * FieldSampleRate);

} // namespace

void TFieldSpan::Add(const TServedBlock& Block)
{
    Last.reset();
    if (!Block.Follows || !(Block.Settings == Settings) || Block.Samples.empty()) {
        Samples.clear();
        Lengths.clear();
        Dropped = 0;
        Settings = Block.Settings;
    }
    if (Block.Samples.empty())
        return;
    Samples.insert(Samples.end(), Block.Samples.begin(), Block.Samples.end());
    Lengths.push_back(Block.Samples.size());
    // The newest block stays even if it alone is longer than the span.
    while (Samples.size() - Dropped > LongestSpanSamples && Lengths.size() > 1) {
        Dropped += Lengths.front();
        Lengths.pop_front();
    }
    // Taking the blocks that left the span away moves all the others: done
    // for many blocks at once, not for every block (1.8 MB each time).
    if (Dropped > LongestSpanSamples / 4) {
        Samples.erase(Samples.begin(), Samples.begin() + static_cast<std::ptrdiff_t>(Dropped));
        Dropped = 0;
    }
}

const TFieldLook* TFieldSpan::Look(std::optional<double> Seconds)
{
    // The negated range test also refuses NaN.
    if (Lengths.empty() || (Seconds && !(*Seconds > 0 && *Seconds <= LongestLook)))
        return nullptr;
    const std::size_t most = Seconds ? static_cast<std::size_t>(*Seconds * FieldSampleRate) : 0;
    std::size_t blocks = 1, samples = Lengths.back();
    // Only whole blocks count: with lengths 300, 400, 500 and most 1000, 500 + 400 fits and 300
    // more does not, so two are taken. A most of 0 leaves the last block alone.
    while (blocks < Lengths.size() && samples + Lengths[Lengths.size() - 1 - blocks] <= most)
        samples += Lengths[Lengths.size() - 1 - blocks++];
    // The count alone identifies the stretch, as Add resets Last. A look at another count replaces
    // it and ends the earlier pointer's use.
    if (Last && Last->Blocks == blocks)
        return &*Last;
    Last.reset(); // its spectrum goes before the next is made
    const std::span<const float> stretch{Samples.end() - static_cast<std::ptrdiff_t>(samples),
                                         Samples.end()};
    TStretchAnalysis analysis = Analyser.Analyse(stretch, FastLength(samples), Settings, true);
    Last = TFieldLook{std::move(analysis.Figures), std::move(analysis.Spectrum), blocks,
                      samples / FieldSampleRate};
    return &*Last;
}
