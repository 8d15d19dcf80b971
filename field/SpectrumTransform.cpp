/*
 * Runs Eigen's real FFT and rebuilds its state only when the input length changes. The bins
 * returned belong to the object, and the next Forward call overwrites them.
 */
#include "field/SpectrumTransform.h"

#include <unsupported/Eigen/FFT>

#include <algorithm>

struct TSpectrumTransform::TImpl {
    std::size_t Length = 0;
    std::unique_ptr<Eigen::FFT<float>> Fft;
    std::vector<std::complex<float>> Bins;
};

TSpectrumTransform::TSpectrumTransform() : Impl(std::make_unique<TImpl>()) {}

// Defined here because unique_ptr can delete TImpl only where the type is complete.
TSpectrumTransform::~TSpectrumTransform() = default;

const std::vector<std::complex<float>>& TSpectrumTransform::Forward(const std::vector<float>& Input)
{
    if (Input.size() != Impl->Length) {
        Impl->Length = Input.size();
        Impl->Fft = std::make_unique<Eigen::FFT<float>>();
        // Limits the output to the Length / 2 + 1 bins that the buffer holds.
        Impl->Fft->SetFlag(Eigen::FFT<float>::HalfSpectrum);
        Impl->Bins.assign(Impl->Length / 2 + 1, {});
    }
    Impl->Fft->fwd(Impl->Bins.data(), Input.data(), static_cast<Eigen::Index>(Input.size()));
    return Impl->Bins;
}

std::size_t FastLength(std::size_t Samples)
{
    // From 101 it tries 102, 104 and 106, which leave 17, 13 and 53, and returns 108.
    for (std::size_t length = std::max<std::size_t>(2, Samples + Samples % 2);; length += 2) {
        std::size_t rest = length;
        for (std::size_t factor : {2, 3, 5})
            while (rest % factor == 0)
                rest /= factor;
        if (rest == 1)
            return length;
    }
}
