// The volume controls behind the volume calls. This platform has none of
// its own: without a seam in place every call reports that nothing is
// supported, and no system mixer is touched.
#pragma once

#include "platform/MMSystem.h"

class VolumeControls
{
public:
    virtual ~VolumeControls() = default;
    // Aux is false for wave output device Id, true for auxiliary device Id.
    virtual MMRESULT Get(bool Aux, UINT Id, DWORD& Volume) = 0;
    virtual MMRESULT Set(bool Aux, UINT Id, DWORD Volume) = 0;
};

// nullptr restores the platform's own behaviour.
void SetVolumeControls(VolumeControls* Controls);
