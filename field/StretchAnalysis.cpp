#include "field/StretchAnalysis.h"

#include "field/ReferenceLevels.h"
#include "field/SpectrumWindow.h"
#include "field/ToneFit.h"
#include "field/TonePairFit.h"
#include "field/WeightedPeak.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace
{

// A peak is taken for a tone only where it stands this many times above
// the median bin, which is the noise wherever tones are few: noise alone
// reaches it once in some 10^30 bins.
constexpr double NoiseFactor = 10;
// The window's sidelobes stay 92 dB below its main lobe: a peak lower than
// this share of the strongest one may be a sidelobe and is no tone.
constexpr double SidelobeShare = 5e-5; // -86 dB
// Peaks whose weighted bin is below this share of the strongest one's are
// left to the rest of the band without a fit.
constexpr double FittedShare = 0.005;
// Tones are listed down to 1 % of the strongest; the threshold is below
// that by more than the 3 % a tone's estimate may be off, so that no tone
// of 1 % drops out of the list.
constexpr double ListedShare = 0.009;
constexpr int HighestHarmonic = 40;
// Two tones in one lobe are looked for at the strongest peaks that one tone
// leaves unexplained, this many at most: two grids' mains, or a line beside
// the mains.
constexpr int PairSearches = 2;
// A tone fitted this close outside an edge of the band, in bins of the
// stretch, is taken to lie on it: its fit's error must not make a tone at
// the edge come and go by its phase (0.09 Hz in a block, 0.002 Hz in 10 s;
// the fits lie within 0.01 Hz in a block).
constexpr double EdgeBins = 0.02;
// Tones below this many bins of the stretch (13 Hz in a block) share the
// bins beside their peak with their image below 0 Hz and the lobe the mean
// took out. Above, the two bins' fit is the better one: the least-squares
// fit of one tone would take in a harmonic's lobe too.
constexpr double LowToneBins = 3;

struct TTone {
    double Hz;
    double Bin;       // in bins of the stretch
    double Amplitude; // weighted: the field's peak amplitude, uT
    double Phase;
};

double Rms(double Amplitude)
{
    return Amplitude / std::numbers::sqrt2;
}

// The sum of exp(i Omega n) over n = 0 to Samples - 1.
std::complex<double> PhaseSum(double Omega, std::size_t Samples)
{
    const double half = std::sin(Omega / 2);
    if (std::abs(half) < 1e-12)
        return static_cast<double>(Samples);
    return std::polar(std::sin(Samples * Omega / 2) / half, Omega * (Samples - 1.0) / 2);
}

// The tone's mean square over the stretch, as the reading takes its
// block's: with what the part cycle at the stretch's ends adds, which
// depends on the phase: at most 1 / (4 pi c) of the RMS for c cycles in
// the stretch, 0.7 % for 50 Hz in a block.
double BlockSquare(const TTone& Tone, std::size_t Samples)
{
    const double omega = 2 * std::numbers::pi * Tone.Bin / Samples;
    const double ends = (std::polar(1.0, 2 * Tone.Phase) * PhaseSum(2 * omega, Samples)).real();
    return Tone.Amplitude * Tone.Amplitude * (0.5 + ends / (2.0 * Samples));
}

// The RMS of the fundamental's harmonics 2 to HighestHarmonic within the
// band over the fundamental, each from the fitted tone at its place, never
// from another tone's lobe. None where no harmonic's place lies in the
// band, or where a tone lies nearer a harmonic's place than the stretch can
// tell apart but farther than the fits' error: that may be the harmonic or
// a tone beside it, and the stretch cannot say which. BinHz: a bin of the
// stretch, in Hz.
std::optional<double> Distortion(const TTone& Fundamental, const std::vector<TTone>& Fitted,
                                 const TFieldSettings& Settings, double BinHz)
{
    if (!InBand(Settings, 2 * Fundamental.Hz))
        return std::nullopt;
    const double resolution = PairLeastApart * BinHz;
    double harmonics = 0;
    for (int h = 2; h <= HighestHarmonic && InBand(Settings, h * Fundamental.Hz); ++h) {
        const double hz = h * Fundamental.Hz;
        // The fits' error: of the fundamental's times h and the tone's own,
        // and a quarter of the resolution for a tone fitted within another's
        // lobe (a 5 % second harmonic of 16.7 Hz in a block: 0.15 bins).
        const double tolerance = std::max((h + 1) * EdgeBins, PairLeastApart / 4) * BinHz;
        const TTone* nearest = nullptr;
        for (const TTone& t : Fitted)
            if (nearest == nullptr || std::abs(t.Hz - hz) < std::abs(nearest->Hz - hz))
                nearest = &t;
        const double apart = std::abs(nearest->Hz - hz);
        if (apart <= tolerance)
            harmonics += nearest->Amplitude * nearest->Amplitude;
        else if (apart < resolution)
            return std::nullopt;
    }
    return std::sqrt(harmonics) / Fundamental.Amplitude;
}

} // namespace

TStretchAnalysis TStretchAnalyser::Analyse(std::span<const float> Samples,
                                           std::size_t TransformLength,
                                           const TFieldSettings& Settings, bool WithSpectrum)
{
    const std::size_t n = Samples.size();
    const std::size_t length = TransformLength;
    if (Window.size() != n) {
        Window = MakeWindow(n);
        WindowSquares = 0;
        for (float w : Window)
            WindowSquares += static_cast<double>(w) * w;
    }

    // The mean goes first: a card's offset would otherwise fill the lowest
    // bins, the width of the main lobe up from 0 Hz.
    double mean = 0;
    for (float x : Samples)
        mean += x;
    mean /= static_cast<double>(n);
    Input.assign(length, 0.0f);
    for (std::size_t i = 0; i < n; ++i)
        Input[i] = static_cast<float>((Samples[i] - mean) * Window[i]);
    const std::vector<std::complex<float>>& bins = Transform.Forward(Input);
    const std::size_t last = length / 2;
    // Squared magnitudes throughout: roots only where an amplitude is given.
    // They take the place of the input, which the transform is done with:
    // a ten-second look holds 0.9 MB less.
    std::vector<float>& powers = Input;
    powers.resize(last + 1);
    for (std::size_t k = 0; k <= last; ++k)
        powers[k] = std::norm(bins[k]);

    // The median of some thousands of bins spread over the spectrum tells
    // the noise as well as that of all of them.
    const std::size_t stride = std::max<std::size_t>(1, last / 4096);
    Sorted.clear();
    for (std::size_t k = 1; k <= last; k += stride)
        Sorted.push_back(powers[k]);
    std::nth_element(Sorted.begin(), Sorted.begin() + Sorted.size() / 2, Sorted.end());
    const double floor = NoiseFactor * NoiseFactor * Sorted[Sorted.size() / 2];

    const double hzPerBin = FieldSampleRate / length;
    const double step = static_cast<double>(n) / length; // the stretch's bins per bin
    const auto weighted = [&](std::size_t k) {
        const double w = FieldWeight(Settings, k * hzPerBin);
        return powers[k] * w * w;
    };
    // The peaks that stand above the noise. A tone of a few hertz and its
    // mirror image below 0 Hz may make one at 0 Hz.
    std::vector<std::size_t> peaks;
    if (powers[0] > floor && powers[0] >= powers[1])
        peaks.push_back(0);
    for (std::size_t k = 1; k < last; ++k) {
        const float p = powers[k];
        if (p > floor && p > powers[k - 1] && p >= powers[k + 1])
            peaks.push_back(k);
    }
    float strongestPeak = 0;
    for (std::size_t k : peaks)
        strongestPeak = std::max(strongestPeak, powers[k]);
    // A peak near the band is fitted, and its tone's frequency tells
    // whether it lies within: its bin may lie beyond the edge.
    std::vector<std::size_t> nearBand;
    std::vector<double> outside; // the centres of lobes outside the band, in bins
    double strongest = 0;
    for (std::size_t k : peaks) {
        if (powers[k] < SidelobeShare * SidelobeShare * strongestPeak)
            continue;
        if (k > 0 && k * hzPerBin >= Settings.BandLowHz - hzPerBin &&
            k * hzPerBin <= Settings.BandHighHz + hzPerBin) {
            nearBand.push_back(k);
            strongest = std::max(strongest, weighted(k));
        } else
            outside.push_back(static_cast<double>(k));
    }

    // The strongest peaks first: where two tones make one peak, either
    // may make a peak of its own beside it, which they explain already.
    std::sort(nearBand.begin(), nearBand.end(),
              [&](std::size_t a, std::size_t b) { return powers[a] > powers[b]; });
    const double noisePower = Sorted[Sorted.size() / 2];
    int pairSearches = PairSearches;
    std::vector<TTone> tones;
    double strongestField = 0;
    for (std::size_t k : nearBand) {
        if (weighted(k) < FittedShare * FittedShare * strongest)
            continue;
        if (std::any_of(tones.begin(), tones.end(), [&](const TTone& t) {
                return std::abs(t.Bin - k * step) < WindowHalfWidth / 2;
            }))
            continue;
        TToneFit single = FitTone(bins, k, n, length);
        if (single.Bin < LowToneBins)
            single = RefineLowTone(bins, k, single, n, length);
        const auto pair = FitTonePair(bins, k, single, n, length, noisePower, pairSearches);
        std::vector<TToneFit> fits{single};
        if (pair)
            fits.assign(pair->begin(), pair->end());
        for (const TToneFit& fit : fits) {
            const double hz = fit.Bin * FieldSampleRate / n;
            const double edgeHz = EdgeBins * FieldSampleRate / n;
            if (hz < Settings.BandLowHz - edgeHz || hz > Settings.BandHighHz + edgeHz) {
                outside.push_back(fit.Bin / step);
                continue;
            }
            tones.push_back({hz, fit.Bin, fit.Amplitude * FieldWeight(Settings, hz), fit.Phase});
            strongestField = std::max(strongestField, tones.back().Amplitude);
        }
    }
    // Every tone fitted, listed or not: the harmonics among them.
    const std::vector<TTone> fitted = tones;
    std::erase_if(tones,
                  [&](const TTone& t) { return t.Amplitude < ListedShare * strongestField; });
    std::sort(tones.begin(), tones.end(),
              [](const TTone& a, const TTone& b) { return a.Hz < b.Hz; });

    // Between the tones, each bin counts with its own weight; a tone's
    // main lobe is its own, and so is that of a peak outside the band.
    std::vector<char> taken(last + 1, 0);
    const auto take = [&](double Centre) {
        const double reach = WindowHalfWidth / step;
        const auto from = static_cast<std::size_t>(std::max(0.0, std::ceil(Centre - reach)));
        const auto to =
            static_cast<std::size_t>(std::min<double>(last, std::floor(Centre + reach)));
        std::fill(taken.begin() + from, taken.begin() + to + 1, 1);
    };
    for (const TTone& t : tones)
        take(t.Bin / step);
    for (double centre : outside)
        take(centre);
    // The bins within the band.
    const auto first =
        static_cast<std::size_t>(std::max(1.0, std::ceil(Settings.BandLowHz / hzPerBin)));
    const auto final = std::min<std::size_t>(
        last, static_cast<std::size_t>(std::floor(Settings.BandHighHz / hzPerBin)));
    double between = 0;
    for (std::size_t k = first; k <= final; ++k)
        if (!taken[k])
            between += weighted(k);
    // Parseval's sum over both halves of the spectrum, per sample.
    between *= 2 / (length * WindowSquares);

    TStretchAnalysis result;
    TFieldFigures& figures = result.Figures;
    double squares = between;
    for (const TTone& t : tones)
        squares += BlockSquare(t, n);
    figures.Field = std::sqrt(std::max(0.0, squares));
    const TTone* fundamental = nullptr;
    // A bare coil's voltage leads its field by a quarter turn.
    const double fieldTurn = Settings.Probe == TProbe::Coil ? -std::numbers::pi / 2 : 0;
    for (const TTone& t : tones) {
        figures.Components.push_back({t.Hz, Rms(t.Amplitude)});
        if (fundamental == nullptr || t.Amplitude > fundamental->Amplitude)
            fundamental = &t;
    }
    // The exposure over every tone fitted, not only those listed: ICNIRP's
    // sum runs over all of them, and two dozen harmonics of 0.6 % each add
    // a quarter to the mains' own share at 80 uT.
    std::vector<TWeightedComponent> publicShares, occupationalShares;
    for (const TTone& t : fitted) {
        const double toPublic = Rms(t.Amplitude) / ReferenceLevel(TExposureGroup::Public, t.Hz);
        const double toWorkers =
            Rms(t.Amplitude) / ReferenceLevel(TExposureGroup::Occupational, t.Hz);
        figures.ExposurePublic += toPublic;
        figures.ExposureOccupational += toWorkers;
        publicShares.push_back({t.Hz, toPublic, t.Phase + fieldTurn});
        occupationalShares.push_back({t.Hz, toWorkers, t.Phase + fieldTurn});
    }
    const double seconds = static_cast<double>(n) / FieldSampleRate;
    figures.ExposurePublicWpm = WeightedPeak(TExposureGroup::Public, publicShares, seconds);
    figures.ExposureOccupationalWpm =
        WeightedPeak(TExposureGroup::Occupational, occupationalShares, seconds);

    if (fundamental != nullptr) {
        figures.Fundamental = fundamental->Hz;
        figures.Thd = Distortion(*fundamental, fitted, Settings, FieldSampleRate / n);
    }

    if (WithSpectrum) {
        // A tone's amplitude from its bin alone.
        const double binAmplitude = 2 / (n * WindowTerms[0]);
        TFieldSpectrum& spectrum = result.Spectrum;
        spectrum.FirstHz = first * hzPerBin;
        spectrum.StepHz = hzPerBin;
        for (std::size_t k = first; k <= final; ++k)
            spectrum.Values.push_back(Rms(binAmplitude * std::sqrt(weighted(k))));
    }
    return result;
}
