// Where the needle's tip lies on the meter picture.
#pragma once

#include <cstdint>

// x = Position x 0.785 + 85, rounded half to even: 85 at 0, 713 at 800.
int NeedleTipX(std::int32_t Position);
