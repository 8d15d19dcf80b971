// Two tones within one main lobe: lines closer than the window's lobe, 8
// bins of the stretch wide, make one peak, which a single tone's fit takes
// for one tone between them. Where the single tone leaves much of the
// peak's bins unexplained, two tones are fitted to them together: their
// amplitudes and phases by least squares for given bins, and the bins by a
// simplex search.
#pragma once

#include "field/ToneFit.h"

#include <array>
#include <complex>
#include <cstddef>
#include <optional>
#include <vector>

// Closer than a bin of the stretch, two tones beat slower than the stretch
// lasts, and are one tone whose level changes; and a slower beat's null
// within the stretch, where the level falls through nothing and rises
// again in the other phase, is the spectrum of two tones a bin apart. Half
// a bin more keeps both apart from a pair.
inline constexpr double PairLeastApart = 1.5; // bins of the stretch

// Single: FitTone's answer for Peak. NoisePower: a bin's power where no
// tone lies. Searches: how many more peaks may be searched for a pair,
// less one where this one is: a signal whose level changes within the
// stretch leaves every peak unexplained, and a search takes some 0.1 ms.
// The pair, lower bin first, where two tones 1.5 bins of the stretch apart
// or more explain the peak's bins far better than one does; none where one
// tone explains them as well as their precision and the noise allow.
std::optional<std::array<TToneFit, 2>> FitTonePair(const std::vector<std::complex<float>>& Spectrum,
                                                   std::size_t Peak, const TToneFit& Single,
                                                   std::size_t Samples, std::size_t TransformLength,
                                                   double NoisePower, int& Searches);

// A tone near 0 Hz, whose image below 0 Hz and the lobe the mean took out
// reach its bins, which FitTone's two neighbours do not allow for: Single
// refined by the least-squares fit that holds both (to some 1e-7 of a bin).
TToneFit RefineLowTone(const std::vector<std::complex<float>>& Spectrum, std::size_t Peak,
                       const TToneFit& Single, std::size_t Samples, std::size_t TransformLength);
