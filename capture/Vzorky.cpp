#include "capture/Vzorky.h"

#include "platform/Application.h"
#include "platform/WaveWait.h"

#include <thread>

std::uint16_t SampleStore[SampleStoreWords];
std::uint8_t WaveResult;
TCaptureOutcome CaptureOutcome;
std::chrono::system_clock::time_point CaptureTime;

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
    // A failed open or start is over at once; its boxes may stay up long.
    CaptureTime = std::chrono::system_clock::now();
    const auto began = std::chrono::steady_clock::now();
    CaptureOutcome = DeviceFailed;
    MyRecordy->OpenInput();
    MyRecordy->StartInput();
    // A failed open or start has been reported and leaves nothing to wait for.
    bool stalled = false;
    if (MyRecordy->InputOpen && WaveResult == 0) {
        stalled = !WaitForWaveBuffer(MyRecordy->WaveIn, *MyRecordy->Header, BlockTimeoutMs);
        CaptureTime = std::chrono::system_clock::now();
        CaptureOutcome = stalled ? DeviceStalled : BlockCaptured;
        if (!stalled)
            MyRecordy->StopInput();
    }
    delete MyRecordy;
    if (stalled)
        InfoBox("Vstupni kanal nedodal data");
    // In a window, the boxes wait for the user. Headless, nobody answers
    // them: a device that fails at once would otherwise write thousands of
    // rows and lines a second, so a failed open takes as long as a wait.
    if (CaptureOutcome == DeviceFailed && Application->Headless())
        std::this_thread::sleep_until(began + std::chrono::milliseconds(BlockTimeoutMs));
}
