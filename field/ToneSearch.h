// The tones of a stretch's spectrum, each found on what the tones before it
// leave: the strongest peaks are fitted first and their tones' parts taken
// out of the spectrum (ToneModel.h), so that a weaker tone is looked for
// and fitted where no other tone's lobe lies over its bins any more. Tones
// whose lobes overlap are fitted again in turn, each with the others taken
// out, until they agree; a tone within the resolution of another is part
// of it.
#pragma once

#include "field/FieldSettings.h"
#include "field/NoiseFloor.h"
#include "field/ToneFit.h"

#include <complex>
#include <cstddef>
#include <vector>

class TToneSearch
{
public:
    // The tones whose main lobes reach the band, within the band or not,
    // strongest first. Spectrum: the windowed stretch's bins 0 to
    // TransformLength / 2; Samples: the stretch's length.
    const std::vector<TToneFit>& Find(const std::vector<std::complex<float>>& Spectrum,
                                      std::size_t Samples, std::size_t TransformLength,
                                      const TFieldSettings& Settings);

    // The spectrum less the tones found, from bin 0 to beyond the band.
    const std::vector<std::complex<float>>& Residual() const { return Left; }
    // The bins of peaks outside the band (or at 0 Hz), which are not
    // fitted: their lobes are not the band's.
    const std::vector<std::size_t>& Unfitted() const { return Unfit; }

private:
    // Fits each tone whose lobe overlaps another's again, with the others
    // taken out; and a tone within another's resolution into that one.
    void Refit();
    void FitAgain(TToneFit& Tone);

    std::size_t Samples = 0, Length = 0;
    double Step = 1;
    std::vector<TToneFit> Tones;
    std::vector<std::complex<float>> Left;
    std::vector<float> Powers, Sorted;
    std::vector<std::complex<float>> Check; // the spectrum less the tones found to be tones
    std::vector<std::size_t> Unfit;
    TNoiseFloor Floor;
};
