#include "capture/Vzorky.h"

#include "platform/Application.h"
#include "platform/WaveWait.h"

std::uint16_t SampleStore[SampleStoreWords];
std::uint8_t WaveResult;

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
        if (WaitForWaveBuffer(MyRecordy->WaveIn, *MyRecordy->Header, BlockTimeoutMs))
            MyRecordy->StopInput();
        else
            stalled = true;
    }
    delete MyRecordy;
    if (stalled)
        InfoBox("Vstupni kanal nedodal data");
}
