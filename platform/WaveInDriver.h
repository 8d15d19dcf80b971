// The seam behind the wave-input calls. The calls check handles, sizes and
// header flags themselves and hand the device work to a driver: in the
// program the system's own (on Linux the sound server's protocol, or
// PortAudio where no server answers; on Windows winmm); in tests a scripted
// one.
#pragma once

#include "platform/MMSystem.h"

#include <chrono>
#include <memory>

// One open input device. Calls come from the thread that opened it.
class WaveInStream
{
public:
    virtual ~WaveInStream() = default;
    virtual MMRESULT Prepare(WAVEHDR& Header) = 0;
    // Queues the buffer: the device fills lpData, sets dwBytesRecorded and
    // then WHDR_DONE (after clearing WHDR_INQUEUE) in dwFlags.
    virtual MMRESULT AddBuffer(WAVEHDR& Header) = 0;
    virtual MMRESULT Start() = 0;
    virtual MMRESULT Stop() = 0;
    virtual MMRESULT Reset() = 0;
    virtual MMRESULT Unprepare(WAVEHDR& Header) = 0;
    // Returns what closing reports; the stream is destroyed afterwards.
    virtual MMRESULT Close() = 0;

    // When the bound of a wait that began at Begun starts to count: later
    // than Begun while a device that has just come up has yet to deliver.
    // Asked again, it never answers earlier than before.
    virtual std::chrono::steady_clock::time_point
    BoundFrom(std::chrono::steady_clock::time_point Begun)
    {
        return Begun;
    }
    // True once the device has gone (its server died): a buffer will not
    // be filled.
    virtual bool Lost() { return false; }
};

class WaveInDriver
{
public:
    virtual ~WaveInDriver() = default;
    virtual MMRESULT Open(UINT DeviceId, const WAVEFORMATEX& Format,
                          std::unique_ptr<WaveInStream>& Stream) = 0;
};

// The program's own driver, which each backend provides.
WaveInDriver& SystemWaveInDriver();

// Replaces the driver; nullptr restores the program's own.
void SetWaveInDriver(WaveInDriver* Driver);

// Marks a queued buffer done with the bytes it received and wakes the
// waiter; safe from the device's own thread. Follows: the buffer continues
// the one marked done before it, frame for frame (see LastWaveBufferFollows).
void MarkWaveHeaderDone(WAVEHDR& Header, DWORD BytesRecorded, bool Follows = false);
// Wakes the waiter to look again (a device was lost).
void WakeWaveWaiters();
