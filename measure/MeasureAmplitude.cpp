#include "app/TALVEK1p.h"
#include "capture/Vzorky.h"
#include "measure/MeasureVariables.h"
#include "measure/RangeSelection.h"

#include <cmath>

std::int32_t AmplitudeSeries[SeriesLength + 1];
std::uint16_t PeakAmplitude;
double FieldScale;
double CalibrationFactor;
double Reading;

void TForm1::MeasureAmplitude()
{
    PeakAmplitude = 0;
    for (int k = 1; k <= SeriesLength; ++k) {
        // Every second word from word 0 to word 40000: the first channel.
        std::uint16_t word = SampleStore[2 * (k - 1)];
        std::int32_t value = word < 0x8000 ? word : word - 0x10000;
        AmplitudeSeries[k] = value;
        std::uint16_t magnitude = static_cast<std::uint16_t>(value < 0 ? -value : value);
        if (magnitude >= PeakAmplitude)
            PeakAmplitude = magnitude;
    }

    // Each square is at most 2^30 and every partial sum stays below 2^53,
    // so the sum is exact in a double.
    double S = 0.0;
    for (int k = 1; k <= SeriesLength; ++k)
        S += static_cast<double>(AmplitudeSeries[k]) * AmplitudeSeries[k];

    FieldScale = 0.1217268;
    // Intermediate values in extended precision, the two factors first.
    long double factor = static_cast<long double>(FieldScale) * CalibrationFactor;
    Reading = static_cast<double>(std::sqrt(static_cast<long double>(S) / SeriesLength) * factor);

    switch (RangeOf(Reading)) {
    case Range100:
        ShowRange100();
        break;
    case Range200:
        ShowRange200();
        break;
    case Range500:
        ShowRange500();
        break;
    case Range1000:
        ShowRange1000();
        break;
    case Range2000:
        ShowRange2000();
        break;
    case Range5000:
        ShowRange5000();
        break;
    }
}
