#include "platform/StreamBlocks.h"

#include "platform/WaveInDriver.h"

#include <algorithm>
#include <cstring>

void StreamBlocks::Restart(unsigned Frame)
{
    EndInput();
    FrameBytes = Frame;
    Received = 0;
    Skip = 0;
    Pending.clear();
    LastEnd.reset();
    Holed = false;
}

MMRESULT StreamBlocks::Queue(WAVEHDR& Header)
{
    if (Queued != nullptr)
        return MMSYSERR_ERROR;
    Queued = &Header;
    Filled = 0;
    Running = false;
    return MMSYSERR_NOERROR;
}

void StreamBlocks::Start(Clock::time_point Now)
{
    Running = true;
    const bool continues = LastEnd && Now - *LastEnd <= ContinuityWindow;
    // After a hole the stream goes on, but what the block before held is
    // no longer the signal's: the two do not make one stretch.
    Continuing = continues && !Holed;
    Holed = false;
    if (!continues) {
        Pending.clear();
        Skip = (FrameBytes - Received % FrameBytes) % FrameBytes;
    }
    // Both buffers keep their room from cycle to cycle.
    Kept.swap(Pending);
    Pending.clear();
    Take(Kept.data(), Kept.size(), Now);
    Kept.clear();
}

void StreamBlocks::Arrive(const char* Data, std::size_t Bytes, Clock::time_point Now)
{
    Received += Bytes;
    Take(Data, Bytes, Now);
}

void StreamBlocks::EndInput()
{
    Running = false;
    if (Queued == nullptr)
        return;
    WAVEHDR* header = Queued;
    Queued = nullptr;
    LastEnd.reset(); // the next block cannot continue an unfinished one
    MarkWaveHeaderDone(*header, Filled);
}

void StreamBlocks::Break()
{
    Pending.clear();
    LastEnd.reset();
    Skip = (FrameBytes - Received % FrameBytes) % FrameBytes;
    Filled = 0;
    Continuing = false;
}

void StreamBlocks::Take(const char* Data, std::size_t Bytes, Clock::time_point Now)
{
    while (Bytes > 0) {
        std::size_t take = std::min(Skip, Bytes);
        if (take == 0 && Queued != nullptr && Running) {
            take = std::min<std::size_t>(Queued->dwBufferLength - Filled, Bytes);
            if (Data != nullptr) {
                std::memcpy(Queued->lpData + Filled, Data, take);
            } else {
                std::memset(Queued->lpData + Filled, 0, take);
                Holed = true;
                Continuing = false;
            }
            Filled += static_cast<DWORD>(take);
            if (Filled == Queued->dwBufferLength)
                Complete(Now);
        } else if (take == 0) {
            take = Bytes;
            if (Pending.size() + take > PendingLimit)
                Pending.clear();
            else if (Data != nullptr)
                Pending.insert(Pending.end(), Data, Data + take);
            else {
                Pending.insert(Pending.end(), take, 0);
                Holed = true;
            }
        } else {
            Skip -= take;
        }
        if (Data != nullptr)
            Data += take;
        Bytes -= take;
    }
}

// The buffer is full: it is handed back, and the next block will begin with
// the next whole frame.
void StreamBlocks::Complete(Clock::time_point Now)
{
    WAVEHDR* header = Queued;
    Queued = nullptr;
    Running = false;
    LastEnd = Now;
    Skip = (FrameBytes - header->dwBufferLength % FrameBytes) % FrameBytes;
    MarkWaveHeaderDone(*header, Filled, Continuing);
}
