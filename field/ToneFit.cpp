#include "field/ToneFit.h"

#include "field/SpectrumWindow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

TToneFit FitTone(const std::vector<std::complex<float>>& Spectrum, std::size_t Peak,
                 std::size_t Samples, std::size_t TransformLength)
{
    // The stretch's bins per transform bin.
    const double step = static_cast<double>(Samples) / TransformLength;
    const double centre = Peak * step;
    const double below = std::max<double>(std::abs(Spectrum[Peak - 1]), 1e-30);
    const double top = std::max<double>(std::abs(Spectrum[Peak]), 1e-30);
    const double above = std::max<double>(std::abs(Spectrum[Peak + 1]), 1e-30);

    // The offset from the centre, in the stretch's bins, at which the
    // window's spectrum gives the two neighbours the ratio they have: it
    // grows with the offset throughout the main lobe, which holds both.
    const double wanted = std::log(above / below);
    const auto mismatch = [&](double Offset) {
        return std::log(WindowKernel(step - Offset) / WindowKernel(step + Offset)) - wanted;
    };
    // A parabola through the logarithms starts it.
    const double curvature = std::log(below) - 2 * std::log(top) + std::log(above);
    double x0 =
        curvature < 0
            ? std::clamp(0.5 * (std::log(below) - std::log(above)) / curvature, -0.5, 0.5) * step
            : 0;
    double x1 = x0 + 0.01 * step;
    double m0 = mismatch(x0), m1 = mismatch(x1);
    for (int i = 0; i < 8 && m1 != m0 && std::abs(x1 - x0) > 1e-9; ++i) {
        const double x2 = std::clamp(x1 - m1 * (x1 - x0) / (m1 - m0), -step, step);
        x0 = x1;
        m0 = m1;
        x1 = x2;
        m1 = mismatch(x1);
    }
    const double offset = x1; // the tone's bin less the centre's
    const double kernel = WindowKernel(offset);
    const std::complex<double> bin(Spectrum[Peak]);
    const double phase = std::arg(bin) - std::numbers::pi * offset * (Samples - 1.0) / Samples;
    return {centre + offset, 2 * std::abs(bin) / (Samples * kernel), phase};
}
