/*
 * Copies input from PortAudio's callback into the one queued buffer until it is full, then marks
 * it done and lets go of it. Deliver turns frames into bytes for Fill, while HandBack ends a
 * buffer early, and one lock keeps the two apart. Input that comes while no buffer is queued is
 * dropped.
 */
#include "platform/linux/PortAudioBlock.h"

#include "platform/WaveInDriver.h"

#include <cstring>

void PortAudioBlock::Fill(const char* Input, unsigned long Bytes, bool AfterOverflow)
{
    std::lock_guard<std::mutex> lock(Guard);
    if (Queued == nullptr)
        return;
    // PortAudio hands over whole frames, so the fresh block starts on one.
    if (AfterOverflow)
        Filled = 0;
    unsigned long room = Queued->dwBufferLength - Filled;
    // What does not fit is dropped: with 900 of 1000 bytes filled, 300 arriving store 100.
    unsigned long take = Bytes < room ? Bytes : room;
    if (Input != nullptr)
        std::memcpy(Queued->lpData + Filled, Input, take);
    else
        std::memset(Queued->lpData + Filled, 0, take);
    Filled += take;
    if (Filled == Queued->dwBufferLength) {
        MarkWaveHeaderDone(*Queued, Filled);
        Queued = nullptr;
    }
}

void PortAudioBlock::HandBack(bool KeepBytes)
{
    std::lock_guard<std::mutex> lock(Guard);
    if (Queued != nullptr)
        MarkWaveHeaderDone(*Queued, KeepBytes ? Filled : 0);
    Queued = nullptr;
}

int PortAudioBlock::Deliver(const void* Input, void*, unsigned long Frames,
                            const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags Status,
                            void* Block)
{
    auto* block = static_cast<PortAudioBlock*>(Block);
    block->Fill(static_cast<const char*>(Input), Frames * block->BytesPerFrame,
                (Status & paInputOverflow) != 0);
    return paContinue;
}
