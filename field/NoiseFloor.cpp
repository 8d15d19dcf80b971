#include "field/NoiseFloor.h"

#include "field/SpectrumWindow.h"

#include <algorithm>
#include <cmath>

namespace
{

// Bins of the stretch either side whose median is taken: the main lobes
// of two or three tones fill less than half of them.
constexpr double AroundBins = 16;
// Bins whose median is taken at most: more only make it slower, not better.
constexpr std::size_t MostTaken = 32;

std::size_t Reach(double Step)
{
    return static_cast<std::size_t>(std::ceil(AroundBins / Step));
}

} // namespace

void TNoiseFloor::Measure(const std::vector<std::complex<float>>& Bins, std::size_t From,
                          std::size_t To, double Step)
{
    First = From;
    // A median every reach, in between along the line between them: the
    // noise changes little over that.
    Spacing = Reach(Step);
    Medians.clear();
    for (std::size_t centre = From;; centre += Spacing) {
        Medians.push_back(static_cast<float>(Around(Bins, centre, Step)));
        if (centre >= To)
            break;
    }
}

double TNoiseFloor::At(std::size_t Bin) const
{
    const double place = Bin > First ? static_cast<double>(Bin - First) / Spacing : 0.0;
    const auto below = std::min(static_cast<std::size_t>(place), Medians.size() - 1);
    const std::size_t above = std::min(below + 1, Medians.size() - 1);
    const double share = std::min(1.0, place - below);
    return Medians[below] + share * (Medians[above] - Medians[below]);
}

double TNoiseFloor::Around(const std::vector<std::complex<float>>& Bins, std::size_t Centre,
                           double Step, std::span<const double> Skipped)
{
    const double lobe = WindowHalfWidth / Step;
    const auto reach = static_cast<std::ptrdiff_t>(Reach(Step));
    const auto highest = static_cast<std::ptrdiff_t>(Bins.size()) - 1;
    const auto stride = std::max<std::ptrdiff_t>(1, (2 * reach + 1) / MostTaken);
    // Centred on its bin: a real signal's spectrum below 0 Hz mirrors the
    // one above, where the noise near 0 Hz is as strong as here. A window
    // moved up from there would hold weaker noise, most of all noise that
    // falls as 1 / f^2.
    const auto to = std::min(highest, static_cast<std::ptrdiff_t>(Centre) + reach);
    Taken.clear();
    for (std::ptrdiff_t k = to - 2 * reach; k <= to; k += stride) {
        const auto bin = static_cast<std::size_t>(std::min(highest, std::abs(k)));
        if (std::none_of(Skipped.begin(), Skipped.end(),
                         [&](double Tone) { return std::abs(bin - Tone) < lobe; }))
            Taken.push_back(std::norm(Bins[bin]));
    }
    if (Taken.empty())
        return 0;
    std::nth_element(Taken.begin(), Taken.begin() + Taken.size() / 2, Taken.end());
    return Taken[Taken.size() / 2];
}
