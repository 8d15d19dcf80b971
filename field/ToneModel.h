// A tone's own part of a windowed stretch's spectrum: its main lobe, the
// lobe of its image below 0 Hz where that reaches it, and the lobe at 0 Hz
// of the tone's share of the stretch's mean, which went out with the mean.
// Taking a fitted tone's part out of the spectrum leaves what the tones
// fitted so far do not explain: the next tone is looked for there, and its
// bins are no longer another tone's lobe.
#pragma once

#include "field/ToneFit.h"

#include <complex>
#include <cstddef>
#include <vector>

// Adds Times (1 to put the tone in, -1 to take it out) its part to the
// bins of Spectrum within its main lobe. Samples and TransformLength as
// for FitTone.
void AddTonePart(std::vector<std::complex<float>>& Spectrum, const TToneFit& Tone,
                 std::size_t Samples, std::size_t TransformLength, double Times);

// The power of the tone's bin at its own frequency, were a bin there.
double TonePeakPower(const TToneFit& Tone, std::size_t Samples);
