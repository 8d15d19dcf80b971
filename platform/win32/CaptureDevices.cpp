#include "platform/CaptureDevices.h"
#include "platform/win32/Internals.h"

#include <mmddk.h>

#include <string>

// Wave-input devices by number, as the system numbers them; the default is
// the one the wave mapper prefers. With no preference (Wine answers so, its
// device 0 being the sound server's default source) the mapper takes the
// first device.
TCaptureDeviceList ListCaptureDevices()
{
    DWORD preferred = static_cast<DWORD>(-1), flags = 0;
    if (waveInMessage(reinterpret_cast<HWAVEIN>(static_cast<UINT_PTR>(WAVE_MAPPER)),
                      DRVM_MAPPER_PREFERRED_GET, reinterpret_cast<DWORD_PTR>(&preferred),
                      reinterpret_cast<DWORD_PTR>(&flags)) != MMSYSERR_NOERROR ||
        preferred == static_cast<DWORD>(-1))
        preferred = 0;
    TCaptureDeviceList listed;
    listed.Answered = true;
    const UINT count = waveInGetNumDevs();
    for (UINT id = 0; id < count; ++id) {
        WAVEINCAPSW caps{};
        if (waveInGetDevCapsW(id, &caps, sizeof caps) != MMSYSERR_NOERROR)
            continue;
        listed.Devices.push_back({std::to_string(id), Utf8(caps.szPname), id == preferred});
    }
    return listed;
}

// The numbers move up or down when a device comes or goes: a device is
// kept by its name, which stays.
std::string KeptName(const TCaptureDevice& Device)
{
    return Device.Description;
}
