#include "field/StretchAnalysis.h"

#include "field/ReferenceLevels.h"
#include "field/SpectrumWindow.h"
#include "field/TonePairFit.h"
#include "field/WeightedPeak.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace
{

// Tones are listed down to 1 % of the strongest; the threshold is below
// that by more than the 3 % a tone's estimate may be off, so that no tone
// of 1 % drops out of the list.
constexpr double ListedShare = 0.009;
constexpr int HighestHarmonic = 40;
// A tone fitted this close outside an edge of the band, in bins of the
// stretch, is taken to lie on it: its fit's error must not make a tone at
// the edge come and go by its phase (0.09 Hz in a block, 0.002 Hz in 10 s;
// the fits lie within 0.01 Hz in a block).
constexpr double EdgeBins = 0.02;

struct TTone {
    double Hz;
    double Amplitude; // weighted: the field's peak amplitude, uT
    double Phase;
};

double Rms(double Amplitude)
{
    return Amplitude / std::numbers::sqrt2;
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
    const std::vector<TToneFit>& fits = Search.Find(bins, n, length, Settings);

    // The tones within the band, each weighted by its frequency.
    const double edgeHz = EdgeBins * FieldSampleRate / n;
    std::vector<TTone> fitted;
    double strongestField = 0;
    for (const TToneFit& fit : fits) {
        const double hz = fit.Bin * FieldSampleRate / n;
        if (hz < Settings.BandLowHz - edgeHz || hz > Settings.BandHighHz + edgeHz)
            continue;
        fitted.push_back({hz, fit.Amplitude * FieldWeight(Settings, hz), fit.Phase});
        strongestField = std::max(strongestField, fitted.back().Amplitude);
    }
    std::vector<TTone> tones = fitted;
    std::erase_if(tones,
                  [&](const TTone& t) { return t.Amplitude < ListedShare * strongestField; });
    std::sort(tones.begin(), tones.end(),
              [](const TTone& a, const TTone& b) { return a.Hz < b.Hz; });

    // What no tone explains within the band, each bin with its own weight:
    // noise, and tones too weak to fit. The lobes of peaks outside the band
    // are not the band's.
    const double hzPerBin = FieldSampleRate / length;
    const double step = static_cast<double>(n) / length; // the stretch's bins per bin
    const auto weight = [&](std::size_t k) {
        const double w = FieldWeight(Settings, k * hzPerBin);
        return w * w;
    };
    const std::vector<std::complex<float>>& left = Search.Residual();
    const auto first =
        static_cast<std::size_t>(std::max(1.0, std::ceil(Settings.BandLowHz / hzPerBin)));
    const auto final = std::min<std::size_t>(
        length / 2, static_cast<std::size_t>(std::floor(Settings.BandHighHz / hzPerBin)));
    const auto reach = static_cast<std::size_t>(WindowHalfWidth / step);
    const auto unfitted = [&](std::size_t k) {
        return std::any_of(
            Search.Unfitted().begin(), Search.Unfitted().end(),
            [&](std::size_t Centre) { return k + reach >= Centre && k <= Centre + reach; });
    };
    double between = 0;
    for (std::size_t k = first; k <= final && k < left.size(); ++k)
        if (!unfitted(k))
            between += std::norm(left[k]) * weight(k);
    // Parseval's sum over both halves of the spectrum, per sample.
    between *= 2 / (length * WindowSquares);

    TStretchAnalysis result;
    TFieldFigures& figures = result.Figures;
    // The stationary RMS: each tone's over whole cycles, whatever part of
    // one the stretch's ends hold, so that a steady field reads steady.
    double squares = between;
    for (const TTone& t : fitted)
        squares += Rms(t.Amplitude) * Rms(t.Amplitude);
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
            spectrum.Values.push_back(
                Rms(binAmplitude * std::sqrt(std::norm(bins[k]) * weight(k))));
    }
    return result;
}
