/*
 * Offers wave input by polling, on top of a stream that the current driver opens for each handle.
 * A header is prepared, added, marked done and unprepared, in that order, and its flags carry that
 * state between the caller and the stream. The flags are therefore changed atomically, and each
 * call checks them before it touches the stream.
 */
#include "platform/MMSystem.h"
#include "platform/linux/PortAudioDriver.h"
#include "platform/WaveInDriver.h"

#include <algorithm>
#include <atomic>
#include <vector>

struct HWAVEIN__ {
    std::unique_ptr<WaveInStream> Stream;
};

namespace
{

// Null selects PortAudio. A change affects later opens only, since an open handle keeps its own
// stream.
WaveInDriver* CurrentDriver = nullptr;

WaveInDriver& Driver()
{
    if (CurrentDriver == nullptr)
        return ThePortAudioDriver();
    return *CurrentDriver;
}

// Handles whose device did not close (a stream given up on): the device
// still holds them, so they are kept, never freed while it might.
std::vector<HWAVEIN>& Unclosed()
{
    // Never deleted, so the list can still be used while static objects are destroyed at exit.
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

void MarkWaveHeaderDone(WAVEHDR& Header, DWORD BytesRecorded)
{
    // The count is written before the releasing exchange below, so a reader that acquires the done
    // flag also sees the count.
    Header.dwBytesRecorded = BytesRecorded;
    DWORD flags = FlagsOf(Header).load(std::memory_order_relaxed);
    // One exchange swaps queued for done, so no reader sees a state between them: prepared and
    // queued becomes prepared and done. A failed exchange reloads the flags, and other bits
    // survive.
    while (!FlagsOf(Header).compare_exchange_weak(flags, (flags & ~WHDR_INQUEUE) | WHDR_DONE,
                                                  std::memory_order_release)) {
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
    // A block is one sample for each channel: 2 channels of 16 bits need 2 * 16 / 8 = 4 bytes.
    if (pwfx->wFormatTag != WAVE_FORMAT_PCM || pwfx->nChannels == 0 ||
        pwfx->nBlockAlign != pwfx->nChannels * pwfx->wBitsPerSample / 8)
        return WAVERR_BADFORMAT;
    // Owned here until the open succeeds; on failure it is freed and the caller's handle stays as
    // it was.
    auto handle = std::make_unique<HWAVEIN__>();
    MMRESULT result = Driver().Open(uDeviceID, *pwfx, handle->Stream);
    if (result != MMSYSERR_NOERROR)
        return result;
    *phwi = handle.release();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh)
{
    if (MMRESULT check = CheckHeader(hwi, pwh, cbwh))
        return check;
    if (FlagsOf(*pwh).load() & WHDR_PREPARED)
        return MMSYSERR_NOERROR;
    if (MMRESULT result = hwi->Stream->Prepare(*pwh))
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
    // Marked as queued before the stream gets it, because the stream may finish the buffer before
    // AddBuffer returns; marking it afterwards would wipe out the done flag.
    FlagsOf(*pwh).store((flags & ~WHDR_DONE) | WHDR_INQUEUE);
    MMRESULT result = hwi->Stream->AddBuffer(*pwh);
    // A refused buffer is not in the queue, so it can be added again or unprepared.
    if (result != MMSYSERR_NOERROR)
        FlagsOf(*pwh).fetch_and(~WHDR_INQUEUE);
    return result;
}

MMRESULT waveInStart(HWAVEIN hwi)
{
    return hwi ? hwi->Stream->Start() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInStop(HWAVEIN hwi)
{
    return hwi ? hwi->Stream->Stop() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInReset(HWAVEIN hwi)
{
    return hwi ? hwi->Stream->Reset() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh)
{
    if (MMRESULT check = CheckHeader(hwi, pwh, cbwh))
        return check;
    DWORD flags = FlagsOf(*pwh).load();
    if (!(flags & WHDR_PREPARED))
        return MMSYSERR_NOERROR;
    // A queued buffer is still in the stream's use and must not be released under it.
    if (flags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    if (MMRESULT result = hwi->Stream->Unprepare(*pwh))
        return result;
    FlagsOf(*pwh).fetch_and(~WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN hwi)
{
    if (hwi == nullptr)
        return MMSYSERR_INVALHANDLE;
    // Only a successful close frees the handle. After a failure it stays valid and closing may be
    // tried again; it is listed once, however often that fails.
    MMRESULT result = hwi->Stream->Close();
    auto& unclosed = Unclosed();
    const auto kept = std::find(unclosed.begin(), unclosed.end(), hwi);
    if (result == MMSYSERR_NOERROR) {
        if (kept != unclosed.end())
            unclosed.erase(kept);
        delete hwi;
    } else if (kept == unclosed.end()) {
        unclosed.push_back(hwi);
    }
    return result;
}
