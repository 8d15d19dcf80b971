// The program-wide results of the measurement.
#pragma once

#include <cstdint>

inline constexpr int SeriesLength = 20001;

// Values 1 to 20001: the first channel of the block as signed numbers
// (value k is SampleStore word 2(k-1)); values 10002 to 20001 are always 0.
// Element 0 is not used.
extern std::int32_t AmplitudeSeries[SeriesLength + 1];
// Largest absolute value in AmplitudeSeries, 0 to 32768.
extern std::uint16_t PeakAmplitude;
// From RMS sample units to the displayed reading.
extern double FieldScale;
// The user's calibration, 0.50 to 1.50; 1.0 at start.
extern double CalibrationFactor;
// The measured value of the last block.
extern double Reading;
// Smoothing divisor of the frequency measurement; 16 at start.
extern std::int32_t SmoothingDivisor;
