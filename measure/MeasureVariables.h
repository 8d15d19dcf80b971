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

// The frequency measurement.
// Values 1 to 20001: the rectified, smoothed series, each in 0 to 32767.
// Element 0 is never written and reads 0.
extern std::int32_t SmoothedSeries[SeriesLength + 1];
// Index of the first positive value of AmplitudeSeries in the last block
// that had one; 0 until then.
extern std::uint16_t SeriesStart;
// The smoothing divisor: 16 in the first pass, 8 in the second.
extern std::int32_t SmoothingDivisor;
// A smoothed value is low when it does not exceed 1 / EdgeDivisor.
extern double EdgeDivisor;
// Distance between the three values the edge search compares, and values
// passed over after the edge before the zero search.
extern std::uint16_t EdgeStep;
extern std::uint16_t EdgeSkip;
// The rising edge, and one past the first zero after it.
extern std::uint16_t EdgeBegin;
extern std::uint16_t EdgeEnd;
// In hertz: the result of one pass, and the value tested, corrected and shown.
extern double MeasuredFrequency;
extern double ShownFrequency;
