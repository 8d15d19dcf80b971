#include "field/ToneModel.h"

#include "field/SpectrumWindow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

// The sum of exp(i Omega n) over n = 0 to Samples - 1.
std::complex<double> PhaseSum(double Omega, std::size_t Samples)
{
    const double half = std::sin(Omega / 2);
    if (std::abs(half) < 1e-12)
        return static_cast<double>(Samples);
    return std::polar(std::sin(Samples * Omega / 2) / half, Omega * (Samples - 1.0) / 2);
}

// The window's spectrum with its turn, WindowKernel(x) exp(-i Turn x), at
// x = From, From + Step, ...: the sine and the turn go by rotations, not by
// a sine and a cosine at each bin.
class TLobeWalk
{
public:
    TLobeWalk(double From, double Step, double Turn)
        : At(From), Step(Step), Half(std::polar(1.0, std::numbers::pi * From)),
          HalfStep(std::polar(1.0, std::numbers::pi * Step)),
          Rotation(std::polar(1.0, -Turn * From)), RotationStep(std::polar(1.0, -Turn * Step))
    {
    }

    std::complex<double> Part() const { return WindowKernel(At, Half.imag()) * Rotation; }

    void Next()
    {
        At += Step;
        Half *= HalfStep;
        Rotation *= RotationStep;
    }

private:
    double At, Step;
    std::complex<double> Half, HalfStep;         // exp(i pi x) and its step
    std::complex<double> Rotation, RotationStep; // exp(-i Turn x) and its step
};

} // namespace

void AddTonePart(std::vector<std::complex<float>>& Spectrum, const TToneFit& Tone,
                 std::size_t Samples, std::size_t TransformLength, double Times)
{
    if (Spectrum.empty())
        return;
    const double n = static_cast<double>(Samples);
    const double step = n / TransformLength; // the stretch's bins per bin
    // The window's spectrum turns by this much per bin of the stretch.
    const double turn = std::numbers::pi * (n - 1) / n;
    // A cos(. + phase) gives A/2 exp(i phase) at the tone and its
    // conjugate at its image.
    const std::complex<double> tone = Times * std::polar(Tone.Amplitude * n / 2, Tone.Phase);
    const double omega = 2 * std::numbers::pi * Tone.Bin / n;
    const double mean =
        Tone.Amplitude * (std::polar(1.0, Tone.Phase) * PhaseSum(omega, Samples)).real() / n;
    const std::size_t last = Spectrum.size() - 1;
    const double lowest = std::max(0.0, std::ceil((Tone.Bin - WindowHalfWidth) / step));
    if (lowest > static_cast<double>(last))
        return;
    const auto from = static_cast<std::size_t>(lowest);
    const auto to = static_cast<std::size_t>(
        std::min<double>(last, std::floor((Tone.Bin + WindowHalfWidth) / step)));
    TLobeWalk walk(from * step - Tone.Bin, step, turn);
    for (std::size_t k = from; k <= to; ++k, walk.Next())
        Spectrum[k] += std::complex<float>(tone * walk.Part());
    // The image and the mean's lobe, where they reach: near 0 Hz.
    TLobeWalk image(Tone.Bin, step, turn), zero(0, step, turn);
    for (std::size_t k = 0; k <= last && k * step < WindowHalfWidth;
         ++k, image.Next(), zero.Next()) {
        std::complex<double> low = -Times * mean * n * zero.Part();
        if (k * step + Tone.Bin < WindowHalfWidth)
            low += std::conj(tone) * image.Part();
        Spectrum[k] += std::complex<float>(low);
    }
}

double TonePeakPower(const TToneFit& Tone, std::size_t Samples)
{
    const double peak = Tone.Amplitude * static_cast<double>(Samples) * WindowTerms[0] / 2;
    return peak * peak;
}
