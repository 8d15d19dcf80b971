// The wave-input driver on PortAudio: device 0 is the chosen input device,
// or else the default one.
#pragma once

#include "platform/CaptureDevices.h"
#include "platform/WaveInDriver.h"

WaveInDriver& ThePortAudioDriver();
// PortAudio's input devices, by the names it gives them.
std::vector<TCaptureDevice> ListPortAudioInputs();
