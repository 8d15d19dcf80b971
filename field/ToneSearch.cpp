#include "field/ToneSearch.h"

#include "field/SpectrumWindow.h"
#include "field/ToneModel.h"
#include "field/TonePairFit.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{

// A peak is taken for a tone only where it stands this many times above
// the noise around it (NoiseFloor.h): noise alone reaches that once in
// some 10^30 bins.
constexpr double NoiseFactor = 10;
// The window's sidelobes stay 92 dB below its main lobe: a peak lower than
// this share of the strongest one may be a sidelobe and is no tone.
constexpr double SidelobeShare = 5e-5; // -86 dB
// Peaks whose weighted bin is below this share of the strongest one's are
// left to the rest of the band without a fit.
constexpr double FittedShare = 0.005;
// Two tones in one lobe are looked for at the strongest peaks that one tone
// leaves unexplained, this many at most: two grids' mains, or a line beside
// the mains.
constexpr int PairSearches = 2;
// Tones below this many bins of the stretch (13 Hz in a block) share the
// bins beside their peak with their image below 0 Hz and the lobe the mean
// took out. Above, the two bins' fit is the better one: the least-squares
// fit of one tone would take in a harmonic's lobe too.
constexpr double LowToneBins = 3;
// What a tone's fit leaves of it in its own lobe stays below this share of
// its peak's power (the float spectrum, the fit's last digits); a peak
// there above it is another tone.
constexpr double LeftShare = 1e-5;
// Looks at what the tones found so far leave: a tone hidden in another's
// lobe shows in the second.
constexpr int MostRounds = 4;
// Fits of tones whose lobes overlap, each in turn with the others taken
// out: they agree within 1e-4 of a bin after two.
constexpr int RefitSweeps = 3;
// Near 0 Hz, where a tone's main lobe meets its image and noise that
// falls as 1 / f or 1 / f^2 piles up, a tone explains the middle of its
// lobe, 2.5 bins of the stretch either side: it leaves less of the power
// there than this share of its peak's (noise 20 dB below its peak leaves
// 0.08 of it). Noise that a tone was fitted to leaves more, a bump of it
// being broader than a lobe; in 1600 blocks of pink and brown noise it
// took 19 such bumps for tones without this, 5 with it. Higher up a tone
// whose level changes within the stretch (one that stops halfway through
// a look) is broader too, and a tone still.
constexpr double MiddleBins = 2.5, ExplainedShare = 0.3;
// Noise that stood above its floor could not make more: the time a stretch
// takes stays bounded.
constexpr std::size_t MostTones = 200;

// The power of Bins within MiddleBins of Tone.
double LeftInLobe(const std::vector<std::complex<float>>& Bins, const TToneFit& Tone, double Step)
{
    const double from = std::max(0.0, std::ceil((Tone.Bin - MiddleBins) / Step));
    const double to =
        std::min<double>(Bins.size() - 1.0, std::floor((Tone.Bin + MiddleBins) / Step));
    double left = 0;
    for (auto k = static_cast<std::size_t>(from); k <= static_cast<std::size_t>(to); ++k)
        left += std::norm(Bins[k]);
    return left;
}

} // namespace

const std::vector<TToneFit>& TToneSearch::Find(const std::vector<std::complex<float>>& Spectrum,
                                               std::size_t Samples, std::size_t TransformLength,
                                               const TFieldSettings& Settings)
{
    this->Samples = Samples;
    Length = TransformLength;
    Step = static_cast<double>(Samples) / TransformLength;
    Tones.clear();
    Unfit.clear();
    Left.clear();
    if (Spectrum.size() < 8)
        return Tones;
    const std::size_t last = Spectrum.size() - 1;
    const double hzPerBin = FieldSampleRate / TransformLength;
    // The bins of the tones whose main lobes reach the band, and a bin of
    // the stretch more for the fits' error.
    const double reach = (WindowHalfWidth + 1) / Step;
    const double low = std::floor(Settings.BandLowHz / hzPerBin - reach);
    const std::size_t from = low > 0 ? static_cast<std::size_t>(low) : 0;
    const std::size_t to = static_cast<std::size_t>(
        std::min<double>(last - 1, std::ceil(Settings.BandHighHz / hzPerBin + reach)));
    if (from + 2 > to)
        return Tones;
    // And the bins those tones' lobes and fits take.
    const std::size_t kept = std::min(last, to + static_cast<std::size_t>(std::ceil(reach)) + 8);
    Left.assign(Spectrum.begin(), Spectrum.begin() + static_cast<std::ptrdiff_t>(kept) + 1);
    Powers.resize(kept + 1);

    const auto weight = [&](std::size_t k) {
        const double w = FieldWeight(Settings, std::max<std::size_t>(k, 1) * hzPerBin);
        return w * w;
    };
    // The first look takes the peaks that stand above the median of the
    // whole spectrum: the strong tones, whose lobes may fill every bin
    // around them at first. The next looks take the noise around each peak
    // of what those leave, and so does the last word on each tone. The
    // strongest peak is taken anywhere: a tone above the band has
    // sidelobes in it.
    double strongestPeak = 0;
    Sorted.clear();
    const std::size_t stride = std::max<std::size_t>(1, last / 4096);
    for (std::size_t k = 1; k <= last; ++k) {
        const float p = std::norm(Spectrum[k]);
        strongestPeak = std::max<double>(strongestPeak, p);
        if (k % stride == 0)
            Sorted.push_back(p);
    }
    std::nth_element(Sorted.begin(), Sorted.begin() + Sorted.size() / 2, Sorted.end());
    const double median = Sorted[Sorted.size() / 2];
    const auto noise = [&](int Round, std::size_t k) { return Round == 0 ? median : Floor.At(k); };
    const double above = NoiseFactor * NoiseFactor;
    double strongestWeighted = 0;
    int searches = PairSearches;
    std::vector<std::size_t> peaks;
    for (int round = 0; round < MostRounds && Tones.size() < MostTones; ++round) {
        for (std::size_t k = 0; k <= kept; ++k)
            Powers[k] = std::norm(Left[k]);
        if (round > 0)
            Floor.Measure(Left, from, to, Step);
        peaks.clear();
        for (std::size_t k = std::max<std::size_t>(from, 1); k <= to; ++k) {
            const float p = Powers[k];
            const double hz = k * hzPerBin;
            if (p > Powers[k - 1] && p >= Powers[k + 1] && p > above * noise(round, k) &&
                (round == 0 ||
                 (hz >= Settings.BandLowHz - hzPerBin && hz <= Settings.BandHighHz + hzPerBin)))
                peaks.push_back(k);
        }
        if (round == 0) {
            // A peak outside the band is no tone of it, and its lobe, which
            // may reach into it, not the band's either: a tone of 5 Hz
            // reaches 22 Hz through the window. Its fit would take the
            // lowest bins of the band out, noise or not. And a tone of a few
            // hertz and its image below 0 Hz may make a peak at 0 Hz.
            if (from == 0 && Powers[0] >= Powers[1] && Powers[0] > above * median)
                Unfit.push_back(0);
            std::erase_if(peaks, [&](std::size_t k) {
                const double hz = k * hzPerBin;
                const bool near =
                    hz >= Settings.BandLowHz - hzPerBin && hz <= Settings.BandHighHz + hzPerBin;
                if (!near)
                    Unfit.push_back(k);
                return !near;
            });
            for (std::size_t k : peaks)
                strongestWeighted = std::max(strongestWeighted, Powers[k] * weight(k));
        }
        // The strongest first: where two tones make one peak, either may
        // make a peak of its own beside it, which they explain already.
        std::sort(peaks.begin(), peaks.end(),
                  [&](std::size_t a, std::size_t b) { return Powers[a] > Powers[b]; });
        const std::size_t before = Tones.size();
        for (std::size_t k : peaks) {
            if (Tones.size() >= MostTones)
                break;
            if (Powers[k] < SidelobeShare * SidelobeShare * strongestPeak ||
                Powers[k] * weight(k) < FittedShare * FittedShare * strongestWeighted)
                continue;
            // Not within a tone's resolution, nor within the lobe of a tone
            // taken out in this round (the peak is not what it was), nor
            // what a tone's fit may leave in its own lobe.
            const double at = k * Step;
            const bool taken = std::any_of(Tones.begin(), Tones.end(), [&](const TToneFit& t) {
                const double apart = std::abs(t.Bin - at);
                return apart < PairLeastApart ||
                       (apart < WindowHalfWidth &&
                        (&t >= Tones.data() + before ||
                         Powers[k] < LeftShare * TonePeakPower(t, Samples)));
            });
            if (taken)
                continue;
            TToneFit single = FitTone(Left, k, Samples, Length);
            if (single.Bin < LowToneBins)
                single = RefineLowTone(Left, k, single, Samples, Length);
            const auto pair =
                FitTonePair(Left, k, single, Samples, Length, noise(round, k), searches);
            const std::array<TToneFit, 2> fits =
                pair ? *pair : std::array<TToneFit, 2>{single, TToneFit{0, 0, 0}};
            for (const TToneFit& fit : fits) {
                if (!(fit.Amplitude > 0) || !std::isfinite(fit.Bin) || fit.Bin < 0 ||
                    std::any_of(Tones.begin(), Tones.end(), [&](const TToneFit& t) {
                        return std::abs(t.Bin - fit.Bin) < PairLeastApart;
                    }))
                    continue;
                AddTonePart(Left, fit, Samples, Length, -1);
                Tones.push_back(fit);
            }
        }
        if (Tones.size() == before)
            break;
        Refit();
    }
    // A tone stands out from the noise around it: a bump of pink or brown
    // noise near the band's low end stood out only from the spectrum's
    // median. Around each tone, the strongest first, the noise is what the
    // tone and those found to be tones so far leave of the spectrum. A
    // tone leaves noise; a bump of noise that a tone was fitted to leaves
    // much of itself around it. Tones not yet found to be tones stay in, so
    // that no fit of noise takes noise out of another's floor. What is no
    // tone goes back to the noise.
    std::sort(Tones.begin(), Tones.end(),
              [](const TToneFit& a, const TToneFit& b) { return a.Amplitude > b.Amplitude; });
    Check.assign(Spectrum.begin(), Spectrum.begin() + static_cast<std::ptrdiff_t>(kept) + 1);
    std::size_t real = 0; // the tones found to be tones, kept at the front
    for (const TToneFit& t : Tones) {
        const auto at = std::min(static_cast<std::size_t>(std::lround(t.Bin / Step)), kept);
        AddTonePart(Check, t, Samples, Length, -1);
        const double peak = TonePeakPower(t, Samples);
        if (peak > above * Floor.Around(Check, at, Step) &&
            (t.Bin >= WindowHalfWidth || LeftInLobe(Left, t, Step) < ExplainedShare * peak)) {
            Tones[real++] = t;
            continue;
        }
        AddTonePart(Check, t, Samples, Length, 1);
        AddTonePart(Left, t, Samples, Length, 1);
    }
    Tones.resize(real);
    return Tones;
}

void TToneSearch::Refit()
{
    for (int sweep = 0; sweep < RefitSweeps; ++sweep)
        for (std::size_t i = 0; i < Tones.size(); ++i) {
            const bool overlapped =
                Tones[i].Bin < LowToneBins ||
                std::any_of(Tones.begin(), Tones.end(), [&](const TToneFit& t) {
                    return &t != &Tones[i] && std::abs(t.Bin - Tones[i].Bin) < 2 * WindowHalfWidth;
                });
            if (overlapped)
                FitAgain(Tones[i]);
        }
    // Two fits within one tone's resolution are that one tone.
    std::sort(Tones.begin(), Tones.end(),
              [](const TToneFit& a, const TToneFit& b) { return a.Amplitude > b.Amplitude; });
    for (std::size_t i = 0; i < Tones.size(); ++i)
        for (std::size_t j = i + 1; j < Tones.size();) {
            if (std::abs(Tones[j].Bin - Tones[i].Bin) >= PairLeastApart) {
                ++j;
                continue;
            }
            AddTonePart(Left, Tones[j], Samples, Length, 1);
            Tones.erase(Tones.begin() + static_cast<std::ptrdiff_t>(j));
            FitAgain(Tones[i]);
        }
}

void TToneSearch::FitAgain(TToneFit& Tone)
{
    AddTonePart(Left, Tone, Samples, Length, 1);
    // Its peak: the bin nearest it, or a higher one beside that.
    const std::size_t top = Left.size() - 2;
    auto k =
        std::clamp<std::size_t>(static_cast<std::size_t>(std::lround(Tone.Bin / Step)), 1, top);
    for (int move = 0; move < 2; ++move) {
        if (k < top && std::norm(Left[k + 1]) > std::norm(Left[k]))
            ++k;
        else if (k > 1 && std::norm(Left[k - 1]) > std::norm(Left[k]))
            --k;
    }
    TToneFit fit = FitTone(Left, k, Samples, Length);
    if (fit.Bin < LowToneBins)
        fit = RefineLowTone(Left, k, fit, Samples, Length);
    // A fit that ran off elsewhere found no better tone.
    if (std::isfinite(fit.Bin) && std::isfinite(fit.Amplitude) && fit.Amplitude > 0 &&
        std::abs(fit.Bin - Tone.Bin) < PairLeastApart / 2)
        Tone = fit;
    AddTonePart(Left, Tone, Samples, Length, -1);
}
