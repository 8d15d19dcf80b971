// The system's own wave-input functions under their own names, for the
// layer's winmm driver: undoes the mapping of platform/MMSystem.h in the
// file that includes this header after all others.
#pragma once

#include "platform/MMSystem.h"

#undef waveInOpen
#undef waveInPrepareHeader
#undef waveInAddBuffer
#undef waveInStart
#undef waveInStop
#undef waveInReset
#undef waveInUnprepareHeader
#undef waveInClose
