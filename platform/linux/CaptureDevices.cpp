#include "platform/CaptureDevices.h"
#include "platform/linux/PortAudioDriver.h"
#include "platform/linux/PulseDriver.h"

// The sound server's sources wherever a server answers, as the recorder
// uses it; PortAudio's input devices only where none does. Those are not
// all there may be: a server yet to start brings its sources when it does.
TCaptureDeviceList ListCaptureDevices()
{
    if (std::optional<TCaptureDeviceList> sources = ThePulseDriver().ListSources())
        return *sources;
    return {ListPortAudioInputs(), false};
}

// A source's name stays its own whatever comes or goes.
std::string KeptName(const TCaptureDevice& Device)
{
    return Device.Name;
}
