// Waiting for a queued wave-input buffer to be filled.
#pragma once

#include "platform/MMSystem.h"

// Waits until the device marks Header done, or until BoundMs have passed
// since the device could first deliver into it; true when it was marked
// done. Returns early, false, when the device has been lost. The waiting
// thread sleeps; the device wakes it.
bool WaitForWaveBuffer(HWAVEIN Device, WAVEHDR& Header, DWORD BoundMs);

// Whether the buffer last marked done continues the one marked done before
// it without a gap or an overlap: the driver kept its stream running between
// them and lost nothing. False where the driver cannot tell.
bool LastWaveBufferFollows();
