// A tone's frequency, amplitude and phase from the bins around its peak in
// a windowed, zero-padded spectrum. The window's own spectrum is known
// (SpectrumWindow.h), so the ratio of the bins beside the peak fixes where
// the tone lies between them; a plain parabola through the bins would be
// off by up to a few hundredths of a bin, which at 16.7 Hz is 1 %.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

struct TToneFit {
    double Bin;       // where the tone lies, in bins of the stretch (1 / its duration)
    double Amplitude; // its peak amplitude, in the stretch's units
    double Phase;     // of its cosine at the stretch's first sample, in radians
};

// Peak: a bin of Spectrum, with a bin either side, not below them.
// Samples: the windowed stretch's length; Spectrum's transform length is
// at least half of it.
TToneFit FitTone(const std::vector<std::complex<float>>& Spectrum, std::size_t Peak,
                 std::size_t Samples, std::size_t TransformLength);
