#include "field/SpectrumWindow.h"

#include <cmath>
#include <numbers>

namespace
{

double Sinc(double x)
{
    const double p = std::numbers::pi * x;
    return std::abs(p) < 1e-9 ? 1.0 : std::sin(p) / p;
}

} // namespace

std::vector<float> MakeWindow(std::size_t Samples)
{
    std::vector<float> window(Samples);
    for (std::size_t n = 0; n < Samples; ++n) {
        const double phase = 2 * std::numbers::pi * static_cast<double>(n) / Samples;
        double value = 0;
        for (int m = 0; m < 4; ++m)
            value += (m % 2 == 0 ? 1 : -1) * WindowTerms[m] * std::cos(m * phase);
        window[n] = static_cast<float>(value);
    }
    return window;
}

double WindowKernel(double Offset)
{
    return WindowKernel(Offset, std::sin(std::numbers::pi * Offset));
}

double WindowKernel(double Offset, double SinePiOffset)
{
    // Each cosine term shifts the rectangular window's sinc by its order;
    // the shifted sincs share one sine, sin(pi (x - m)) = (-1)^m sin(pi x),
    // but where x lies at a shift itself.
    const double x = Offset;
    const double nearest = std::round(x);
    if (std::abs(x - nearest) < 1e-4) {
        double kernel = WindowTerms[0] * Sinc(x);
        for (int m = 1; m < 4; ++m)
            kernel += WindowTerms[m] / 2 * (Sinc(x - m) + Sinc(x + m));
        return kernel;
    }
    double sum = WindowTerms[0] / x;
    for (int m = 1; m < 4; ++m)
        sum += (m % 2 == 0 ? 1 : -1) * WindowTerms[m] * x / (x * x - m * m);
    return SinePiOffset / std::numbers::pi * sum;
}
