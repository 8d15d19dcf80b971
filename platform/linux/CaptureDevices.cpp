#include "platform/CaptureDevices.h"
#include "platform/linux/PortAudioDriver.h"
#include "platform/linux/PulseDriver.h"

// The sound server's sources wherever a server answers, as the recorder
// uses it; PortAudio's input devices only where none does.
std::vector<TCaptureDevice> ListCaptureDevices()
{
    if (std::optional<std::vector<TCaptureDevice>> sources = ThePulseDriver().ListSources())
        return *sources;
    return ListPortAudioInputs();
}
