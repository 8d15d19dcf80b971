// The program-wide state of the meter display.
#pragma once

#include <cstdint>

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
