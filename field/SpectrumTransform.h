// The real FFT of the field's spectra (Eigen's FFT module), kept for one
// transform length at a time: its tables are made again when the length
// changes, so that the lengths of many spans never pile up.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

class TSpectrumTransform
{
public:
    TSpectrumTransform();
    ~TSpectrumTransform();
    TSpectrumTransform(const TSpectrumTransform&) = delete;
    TSpectrumTransform& operator=(const TSpectrumTransform&) = delete;

    // The bins 0 to Input.size() / 2 of Input's spectrum (X_k = sum of
    // x_n exp(-2 pi i k n / N), unscaled); Input.size() must be even.
    const std::vector<std::complex<float>>& Forward(const std::vector<float>& Input);

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl;
};

// The shortest length from Samples on that the transform takes quickly:
// even, with no prime factor but 2, 3 and 5. A block's 10001 samples are
// 73 * 137, which the mixed-radix transform takes some 50 times as long as
// 10240 (bench/FieldBench.cpp).
std::size_t FastLength(std::size_t Samples);
