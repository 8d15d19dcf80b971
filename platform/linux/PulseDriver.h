// The wave-input driver on the PulseAudio protocol, spoken by PulseAudio
// itself and by PipeWire's pipewire-pulse. Device 0 is the server's default
// source.
#pragma once

#include "platform/WaveInDriver.h"

#include <optional>

class PulseDriver
{
public:
    // Opens device 0 on the server; nothing when no server answers at all,
    // so that another driver may be tried.
    virtual std::optional<MMRESULT> Open(UINT DeviceId, const WAVEFORMATEX& Format,
                                         std::unique_ptr<WaveInStream>& Stream) = 0;

protected:
    ~PulseDriver() = default;
};

PulseDriver& ThePulseDriver();
