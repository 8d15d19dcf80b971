// The window the field's spectra are taken through: the 4-term
// Blackman-Harris window (F. J. Harris, Proc. IEEE 66(1), 1978), whose
// sidelobes stay 92 dB below its main lobe. A block holds 3.8 cycles of a
// 16.7 Hz tone only: the window keeps each tone within its main lobe, 4
// bins either side, so that no tone leaks into the bins of another.
#pragma once

#include <cstddef>
#include <vector>

inline constexpr double WindowTerms[] = {0.35875, 0.48829, 0.14128, 0.01168};
// Half the main lobe's width, in bins of the windowed stretch (1 / its
// duration).
inline constexpr double WindowHalfWidth = 4;

// The window over Samples values, in its periodic form.
std::vector<float> MakeWindow(std::size_t Samples);

// The window's spectrum at Offset bins from a tone, over the number of
// samples: WindowTerms[0] at 0, falling to 0 at WindowHalfWidth. The
// phase is left out: the windowed stretch's spectrum is this times
// Samples * exp(-i pi Offset (Samples - 1) / Samples). The form for
// unbounded samples, exact within 1e-6 from some thousand samples on.
double WindowKernel(double Offset);
// The same, given sin(pi Offset): for offsets that differ by whole steps,
// whose sines follow from a few.
double WindowKernel(double Offset, double SinePiOffset);
