#include "platform/WaveWait.h"

#include <atomic>

// The system's wave input was opened without a callback, so the done bit is
// polled; each pass gives the rest of the millisecond away.
bool WaitForWaveBuffer(HWAVEIN, WAVEHDR& Header, DWORD BoundMs)
{
    const ULONGLONG deadline = GetTickCount64() + BoundMs;
    std::atomic_ref<DWORD> flags(Header.dwFlags);
    while (!(flags.load(std::memory_order_acquire) & WHDR_DONE)) {
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(1);
    }
    return true;
}
