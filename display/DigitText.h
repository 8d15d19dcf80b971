// Rounding and number-to-text rules of the digital displays. Values are
// taken in extended precision; texts always use a full stop.
#pragma once

#include <cstdint>
#include <string>

// To the nearest integer, an exact half to the even neighbour.
long double RoundHalfEven(long double Value);
// To the nearest hundredth, an exact half to the even neighbour.
long double RoundToHundredths(long double Value);
// Exactly Decimals digits after the point (no point for 0), the last digit
// rounded half away from zero, blanks in front up to Width characters.
std::string ConvertFixed(long double Value, int Width, int Decimals);
// The needle position of a reading: |Reading| x Factor, rounded half to even.
std::int32_t NeedlePosition(double Reading, long double Factor);
