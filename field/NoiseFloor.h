// The noise around a bin of a spectrum: the median of the bins' powers
// within some tens of bins of the stretch either side. Noise is seldom
// white: a coil's hum, pink or brown noise and the card's own fall by
// decades over the band, so that the median of the whole spectrum lies far
// below the noise at its low end, where a noise's bins would stand out as
// tones. Where tones fill most of the bins around one, the median is their
// lobes': it is asked of what the tones found leave.
#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

class TNoiseFloor
{
public:
    // The noise around each bin From to To of Bins (whose powers count),
    // for At. Step: the stretch's bins per bin.
    void Measure(const std::vector<std::complex<float>>& Bins, std::size_t From, std::size_t To,
                 double Step);
    // The median power around Bin (From to To), between the places
    // Measure took it at.
    double At(std::size_t Bin) const;

    // The median power around Centre alone, leaving out the main lobes of
    // tones at Skipped (in bins); none where nothing is left.
    double Around(const std::vector<std::complex<float>>& Bins, std::size_t Centre, double Step,
                  std::span<const double> Skipped = {});

private:
    std::size_t First = 0, Spacing = 1;
    std::vector<float> Medians; // at First, First + Spacing, ...
    std::vector<float> Taken;
};
