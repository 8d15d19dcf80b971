// The weighted peak method of ICNIRP 2010 for fields of several
// frequencies, in the frequency domain: the exposure index is the peak over
// time of the sum of each component's field over its reference level, each
// shifted by the phase of the weighting function (the reference levels'
// slope: 0 where they are flat, 90 degrees where they fall as 1 / f, 180
// where as 1 / f^2). Unlike the plain sum of the ratios, it lets components
// whose peaks never meet stay apart; it is never above that sum.
#pragma once

#include "field/ReferenceLevels.h"

#include <span>

struct TWeightedComponent {
    double Hz;
    double Ratio; // its RMS field over its reference level
    double Phase; // of its field's cosine at the time 0, in radians
};

// The phase of the weighting function at Hertz, in radians.
double WeightingPhase(TExposureGroup Group, double Hertz);

// The largest |sum of Ratio_i cos(2 pi Hz_i t + Phase_i + the weighting
// phase)| for t from 0 to Seconds: the index of the field over that time.
// Where every tone is a harmonic of the lowest, within a hundredth of a
// multiple, one period of the lowest (at most Seconds) stands for it all.
double WeightedPeak(TExposureGroup Group, std::span<const TWeightedComponent> Components,
                    double Seconds);
