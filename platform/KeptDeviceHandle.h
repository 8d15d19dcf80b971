// The handle's view of a device that a driver keeps open and recording for
// the whole run: opening and closing attach to it and detach from it, and
// input ends by handing the queued buffer back. Kept gives Queue, Start,
// EndInput, Detach and Lost, and BoundFrom where its device may be slow to
// deliver at first.
#pragma once

#include "platform/WaveInDriver.h"

template <typename Link> class KeptDeviceHandle : public WaveInStream
{
public:
    explicit KeptDeviceHandle(Link& Kept) : Kept(Kept) {}
    ~KeptDeviceHandle() override { Kept.Detach(); }

    MMRESULT Prepare(WAVEHDR&) override { return MMSYSERR_NOERROR; }
    MMRESULT Unprepare(WAVEHDR&) override { return MMSYSERR_NOERROR; }
    MMRESULT AddBuffer(WAVEHDR& Header) override { return Kept.Queue(Header); }
    MMRESULT Start() override { return Kept.Start(); }
    MMRESULT Stop() override { return EndInput(); }
    MMRESULT Reset() override { return EndInput(); }
    MMRESULT Close() override { return EndInput(); }
    std::chrono::steady_clock::time_point
    BoundFrom(std::chrono::steady_clock::time_point Begun) override
    {
        if constexpr (requires { Kept.BoundFrom(Begun); })
            return Kept.BoundFrom(Begun);
        else
            return Begun;
    }
    bool Lost() override { return Kept.Lost(); }

private:
    MMRESULT EndInput()
    {
        Kept.EndInput();
        return MMSYSERR_NOERROR;
    }

    Link& Kept;
};
