/*
 * Passes the volume calls on to the controls last set, which are not owned here; the first
 * argument is false for wave output and true for aux devices. With no controls set, wave output
 * reports not supported and aux a bad device.
 */
#include "platform/MMSystem.h"
#include "platform/VolumeSeam.h"

#include <cstdint>

namespace
{

VolumeControls* Controls = nullptr;

// The handle is taken as a device number and never dereferenced: a null handle means device 0.
UINT DeviceOf(HWAVEOUT hwo)
{
    return static_cast<UINT>(reinterpret_cast<std::uintptr_t>(hwo));
}

} // namespace

void SetVolumeControls(VolumeControls* NewControls)
{
    Controls = NewControls;
}

MMRESULT waveOutGetVolume(HWAVEOUT hwo, DWORD* pdwVolume)
{
    if (pdwVolume == nullptr)
        return MMSYSERR_INVALPARAM;
    return Controls ? Controls->Get(false, DeviceOf(hwo), *pdwVolume) : MMSYSERR_NOTSUPPORTED;
}

MMRESULT waveOutSetVolume(HWAVEOUT hwo, DWORD dwVolume)
{
    return Controls ? Controls->Set(false, DeviceOf(hwo), dwVolume) : MMSYSERR_NOTSUPPORTED;
}

MMRESULT auxGetVolume(UINT uDeviceID, DWORD* pdwVolume)
{
    if (pdwVolume == nullptr)
        return MMSYSERR_INVALPARAM;
    return Controls ? Controls->Get(true, uDeviceID, *pdwVolume) : MMSYSERR_BADDEVICEID;
}

MMRESULT auxSetVolume(UINT uDeviceID, DWORD dwVolume)
{
    return Controls ? Controls->Set(true, uDeviceID, dwVolume) : MMSYSERR_BADDEVICEID;
}
