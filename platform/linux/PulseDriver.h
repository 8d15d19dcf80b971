// The wave-input driver on the PulseAudio protocol, spoken by PulseAudio
// itself and by PipeWire's pipewire-pulse.
#pragma once

#include "platform/CaptureDevices.h"
#include "platform/WaveInDriver.h"

#include <optional>

class PulseDriver
{
public:
    // Opens device 0 on the server: the chosen source, or else the
    // server's default input; nothing when no server answers at all, so
    // that another driver may be tried.
    virtual std::optional<MMRESULT> Open(UINT DeviceId, const WAVEFORMATEX& Format,
                                         std::unique_ptr<WaveInStream>& Stream) = 0;
    // The server's sources, its default marked; none, and not answered,
    // while the server does not answer; nothing when there is no server.
    virtual std::optional<TCaptureDeviceList> ListSources() = 0;

protected:
    ~PulseDriver() = default;
};

PulseDriver& ThePulseDriver();
