// The block that PortAudio's callback thread fills: what it shares with the
// stream's opener, which queues the buffer and takes it back. It lives as
// long as either holds it: the stream until it is closed, the opener until
// its handle goes.
#pragma once

#include "platform/MMSystem.h"

#include <portaudio.h>

#include <mutex>

struct PortAudioBlock {
    explicit PortAudioBlock(unsigned BytesPerFrame) : BytesPerFrame(BytesPerFrame) {}
    const unsigned BytesPerFrame;
    std::mutex Guard; // held while the buffer is written
    WAVEHDR* Queued = nullptr;
    DWORD Filled = 0; // bytes of the queued buffer written so far

    // Bytes that arrived, nullptr for silence. After an overflow (PortAudio
    // dropped input it had no room for) they do not continue what the
    // buffer holds: the block is filled afresh from them.
    void Fill(const char* Input, unsigned long Bytes, bool AfterOverflow);
    // Hands a buffer still queued back; the callback writes it no more.
    void HandBack(bool KeepBytes);

    // The stream's callback, with the block as its user data.
    static int Deliver(const void* Input, void* Output, unsigned long Frames,
                       const PaStreamCallbackTimeInfo* Time, PaStreamCallbackFlags Status,
                       void* Block);
};
