// The field of a stretch of samples: its spectrum through the window, the
// tones fitted in it, their weights, and the figures made of them.
#pragma once

#include "field/FieldFigures.h"
#include "field/FieldSettings.h"
#include "field/SpectrumTransform.h"
#include "field/ToneSearch.h"

#include <cstddef>
#include <span>
#include <vector>

struct TStretchAnalysis {
    TFieldFigures Figures;
    TFieldSpectrum Spectrum; // empty unless asked for
};

// Keeps the window and the transform of the last stretch's length, which
// the next stretch of the same length takes again.
class TStretchAnalyser
{
public:
    // Samples: the stretch in uT at the reference frequency (the samples
    // times the reading's scale), at least some hundred of them.
    // TransformLength: even, and at least Samples.size().
    TStretchAnalysis Analyse(std::span<const float> Samples, std::size_t TransformLength,
                             const TFieldSettings& Settings, bool WithSpectrum);

private:
    TSpectrumTransform Transform;
    std::vector<float> Window;
    double WindowSquares = 0; // the sum of the window's squares
    TToneSearch Search;
    std::vector<float> Input;
};
