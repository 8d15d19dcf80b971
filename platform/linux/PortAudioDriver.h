// The wave-input driver on PortAudio: device 0 is the default input device.
#pragma once

#include "platform/WaveInDriver.h"

WaveInDriver& ThePortAudioDriver();
