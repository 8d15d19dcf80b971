#include "capture/Vzorky.h"

#include "platform/Application.h"

#include <atomic>
#include <chrono>
#include <thread>

std::uint16_t SampleStore[SampleStoreWords];
std::uint8_t WaveResult;

namespace
{

// Polls the done bit that the device sets in the header. The flag word is
// read afresh on every pass; a short sleep keeps the poll off the processor.
bool BlockArrived(WAVEHDR& Header)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(BlockTimeoutMs);
    std::atomic_ref<DWORD> flags(Header.dwFlags);
    while (!(flags.load(std::memory_order_acquire) & WHDR_DONE)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

void InfoBox(const std::string& Text)
{
    Application->MessageBox(Text, "Information", MB_OK | MB_ICONINFORMATION);
}

void CaptureBlock()
{
    TRecordWave* MyRecordy = TRecordWave::Create();
    if (MyRecordy == nullptr) {
        InfoBox("MyRecordy = nil");
        Halt(1);
    }
    MyRecordy->OpenInput();
    MyRecordy->StartInput();
    // A failed open or start has been reported and leaves nothing to wait for.
    bool stalled = false;
    if (MyRecordy->InputOpen && WaveResult == 0) {
        if (BlockArrived(*MyRecordy->Header))
            MyRecordy->StopInput();
        else
            stalled = true;
    }
    delete MyRecordy;
    if (stalled)
        InfoBox("Vstupni kanal nedodal data");
}
