// The wave-input calls of both backends: they check handles, sizes and
// header flags, and hand the device work to the driver behind the seam.
#include "platform/MMSystem.h"
#include "platform/WaveInDriver.h"
#include "platform/WaveWait.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace
{

// What a handle stands for; the instrument sees only the system's opaque
// handle type.
struct WaveInHandle {
    std::unique_ptr<WaveInStream> Stream;
};

WaveInHandle* HandleOf(HWAVEIN Device)
{
    return reinterpret_cast<WaveInHandle*>(Device);
}

WaveInStream& StreamOf(HWAVEIN Device)
{
    return *HandleOf(Device)->Stream;
}

WaveInDriver* CurrentDriver = nullptr;

WaveInDriver& Driver()
{
    return CurrentDriver != nullptr ? *CurrentDriver : SystemWaveInDriver();
}

// Wakes a waiting recorder when a buffer is done or a device is lost.
std::mutex WaitMutex;
std::condition_variable WaitSignal;
std::uint64_t Wakes = 0; // guarded by WaitMutex

// Written before the buffer is marked done, and so seen by whoever sees it
// done.
std::atomic<bool> LastDoneFollows = false;

// Handles whose device did not close: the device may still hold them, so
// they are kept, never freed while it might.
std::vector<HWAVEIN>& Unclosed()
{
    static auto* held = new std::vector<HWAVEIN>;
    return *held;
}

std::atomic_ref<DWORD> FlagsOf(WAVEHDR& Header)
{
    return std::atomic_ref<DWORD>(Header.dwFlags);
}

MMRESULT CheckHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh)
{
    if (hwi == nullptr)
        return MMSYSERR_INVALHANDLE;
    if (pwh == nullptr || cbwh < sizeof(WAVEHDR) || pwh->lpData == nullptr)
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

} // namespace

void SetWaveInDriver(WaveInDriver* Driver)
{
    CurrentDriver = Driver;
}

void MarkWaveHeaderDone(WAVEHDR& Header, DWORD BytesRecorded, bool Follows)
{
    Header.dwBytesRecorded = BytesRecorded;
    LastDoneFollows.store(Follows, std::memory_order_relaxed);
    DWORD flags = FlagsOf(Header).load(std::memory_order_relaxed);
    while (!FlagsOf(Header).compare_exchange_weak(flags, (flags & ~WHDR_INQUEUE) | WHDR_DONE,
                                                  std::memory_order_release)) {
    }
    WakeWaveWaiters();
}

void WakeWaveWaiters()
{
    // Taken so that a waiter between its test and its sleep cannot miss it.
    std::lock_guard<std::mutex> lock(WaitMutex);
    ++Wakes;
    WaitSignal.notify_all();
}

bool LastWaveBufferFollows()
{
    return LastDoneFollows.load(std::memory_order_relaxed);
}

bool WaitForWaveBuffer(HWAVEIN Device, WAVEHDR& Header, DWORD BoundMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point begun = Clock::now();
    const auto bound = std::chrono::milliseconds(BoundMs);
    // Taken before each look at the device, so that no wake after it is missed.
    std::uint64_t seen;
    {
        std::lock_guard<std::mutex> lock(WaitMutex);
        seen = Wakes;
    }
    for (;;) {
        if (FlagsOf(Header).load(std::memory_order_acquire) & WHDR_DONE)
            return true;
        if (Device == nullptr || StreamOf(Device).Lost())
            return false;
        const Clock::time_point deadline = StreamOf(Device).BoundFrom(begun) + bound;
        if (Clock::now() >= deadline)
            return false;
        // A device that has yet to deliver may move the deadline, only ever
        // later; so it is asked again when the deadline passes. Until then
        // the thread sleeps, unless the buffer is done or the device wakes
        // it (it may be lost: that is asked outside this lock, which the
        // device takes while holding its own).
        std::unique_lock<std::mutex> lock(WaitMutex);
        WaitSignal.wait_until(lock, deadline, [&] {
            return (FlagsOf(Header).load() & WHDR_DONE) != 0 || Wakes != seen;
        });
        seen = Wakes;
    }
}

MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                    DWORD_PTR, DWORD fdwOpen)
{
    if (phwi == nullptr || pwfx == nullptr)
        return MMSYSERR_INVALPARAM;
    // Only polling is offered: no callback of any kind.
    if (fdwOpen != CALLBACK_NULL || dwCallback != 0)
        return MMSYSERR_INVALPARAM;
    if (pwfx->wFormatTag != WAVE_FORMAT_PCM || pwfx->nChannels == 0 ||
        pwfx->nBlockAlign != pwfx->nChannels * pwfx->wBitsPerSample / 8)
        return WAVERR_BADFORMAT;
    auto handle = std::make_unique<WaveInHandle>();
    MMRESULT result = Driver().Open(uDeviceID, *pwfx, handle->Stream);
    if (result != MMSYSERR_NOERROR)
        return result;
    *phwi = reinterpret_cast<HWAVEIN>(handle.release());
    return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh)
{
    if (MMRESULT check = CheckHeader(hwi, pwh, cbwh))
        return check;
    if (FlagsOf(*pwh).load() & WHDR_PREPARED)
        return MMSYSERR_NOERROR;
    if (MMRESULT result = StreamOf(hwi).Prepare(*pwh))
        return result;
    FlagsOf(*pwh).fetch_or(WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh)
{
    if (MMRESULT check = CheckHeader(hwi, pwh, cbwh))
        return check;
    DWORD flags = FlagsOf(*pwh).load();
    if (!(flags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (flags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    pwh->dwBytesRecorded = 0;
    FlagsOf(*pwh).store((flags & ~WHDR_DONE) | WHDR_INQUEUE);
    MMRESULT result = StreamOf(hwi).AddBuffer(*pwh);
    if (result != MMSYSERR_NOERROR)
        FlagsOf(*pwh).fetch_and(~WHDR_INQUEUE);
    return result;
}

MMRESULT waveInStart(HWAVEIN hwi)
{
    return hwi ? StreamOf(hwi).Start() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInStop(HWAVEIN hwi)
{
    return hwi ? StreamOf(hwi).Stop() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInReset(HWAVEIN hwi)
{
    return hwi ? StreamOf(hwi).Reset() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh)
{
    if (MMRESULT check = CheckHeader(hwi, pwh, cbwh))
        return check;
    DWORD flags = FlagsOf(*pwh).load();
    if (!(flags & WHDR_PREPARED))
        return MMSYSERR_NOERROR;
    if (flags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    if (MMRESULT result = StreamOf(hwi).Unprepare(*pwh))
        return result;
    FlagsOf(*pwh).fetch_and(~WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN hwi)
{
    if (hwi == nullptr)
        return MMSYSERR_INVALHANDLE;
    MMRESULT result = StreamOf(hwi).Close();
    auto& unclosed = Unclosed();
    const auto kept = std::find(unclosed.begin(), unclosed.end(), hwi);
    if (result == MMSYSERR_NOERROR) {
        if (kept != unclosed.end())
            unclosed.erase(kept);
        delete HandleOf(hwi);
    } else if (kept == unclosed.end()) {
        unclosed.push_back(hwi);
    }
    return result;
}
