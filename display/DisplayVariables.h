// The program-wide state of the meter display.
#pragma once

#include "measure/RangeSelection.h"

#include <cstdint>
#include <string>

// Needle positions in needle units: 0 is the left end of every face, 800
// its full-scale end.
extern std::int32_t NeedleTarget;
extern std::int32_t NeedleShown;
// One flag per range (100, 200, 500, 1000, 2000, 5000), in that order;
// set: that range's face is on the meter image. At most one is set.
extern std::int32_t ScaleDrawn[6];
// 1: the presenters write the digits into Panel4 (small) or Panel10 (large).
extern std::int32_t SmallDigitsOn;
extern std::int32_t LargeDigitsOn;
// What the last presenter showed: its digits as it writes them into the
// digit panels (whether or not one is in view), its unit label and range.
extern std::string ShownDigits;
extern std::string ShownUnit;
extern TDisplayRange ShownRange;
