/*
 * Records one block of 16-bit stereo sound through the Windows wave-input calls and copies it into
 * SampleStore. A recorder serves one block: Create allocates the sample memory, OpenInput opens
 * the device and queues that memory, StartInput starts recording, and StopInput copies the samples
 * and releases everything. The caller waits for the filled buffer between StartInput and
 * StopInput. InputOpen gates the last two steps, WaveResult carries the latest tested result to
 * the error boxes and the caller, and the destructor releases what an unfinished run still holds.
 */
#include "capture/Vzorky.h"

#include <cstring>
#include <initializer_list>
#include <new>

namespace
{

// Moveable memory is known by a handle, so it must be locked to get an address and stay locked
// while the device writes to it.
constexpr UINT SharedMoveable = GMEM_MOVEABLE | GMEM_DDESHARE;

struct CodeText {
    MMRESULT Code;
    const char* Text;
};

// One box for the general text (when there is one), then one for the text
// of the result code in WaveResult (when the list names it).
void ReportFailure(const char* GeneralText, std::initializer_list<CodeText> CodeTexts)
{
    if (GeneralText != nullptr)
        InfoBox(GeneralText);
    // A code missing from the list adds no second box.
    for (const CodeText& entry : CodeTexts)
        if (entry.Code == WaveResult) {
            InfoBox(entry.Text);
            return;
        }
}

bool Failed(MMRESULT Result)
{
    // Stored before the test because ReportFailure looks the code up here; WAVERR_BADFORMAT leaves
    // 32.
    WaveResult = static_cast<std::uint8_t>(Result);
    return WaveResult != 0;
}

} // namespace

TRecordWave::TRecordWave()
{
    WaveFormat.wFormatTag = WAVE_FORMAT_PCM;
    WaveFormat.nChannels = 2;
    WaveFormat.nSamplesPerSec = 44100;
    WaveFormat.wBitsPerSample = 16;
    // 16 / 8 * 2 gives 4 bytes a frame, and so 4 * 44100 = 176400 bytes a second below.
    WaveFormat.nBlockAlign = WaveFormat.wBitsPerSample / 8 * WaveFormat.nChannels;
    WaveFormat.nAvgBytesPerSec = WaveFormat.nBlockAlign * WaveFormat.nSamplesPerSec;
    WaveFormat.cbSize = 0;
}

TRecordWave* TRecordWave::Create()
{
    auto* recorder = new (std::nothrow) TRecordWave;
    if (recorder == nullptr)
        return nullptr;
    recorder->DataHandle = GlobalAlloc(SharedMoveable, BlockBytes);
    // A failed allocation gives a null handle, whose size is 0, so one test covers both no memory
    // and too little.
    if (GlobalSize(recorder->DataHandle) < BlockBytes) {
        GlobalFree(recorder->DataHandle);
        recorder->DataHandle = nullptr;
        InfoBox("Nedostatek pameti");
        delete recorder;
        return nullptr;
    }
    recorder->DataBlock = GlobalLock(recorder->DataHandle);
    return recorder;
}

TRecordWave::~TRecordWave()
{
    if (WaveIn != nullptr) {
        // After a stall the buffer is still queued; the reset hands it back, without which
        // unpreparing and closing would fail.
        waveInReset(WaveIn);
        if (Header != nullptr)
            waveInUnprepareHeader(WaveIn, Header, sizeof(WAVEHDR));
        waveInClose(WaveIn);
    }
    if (HeaderHandle != nullptr) {
        GlobalUnlock(HeaderHandle);
        GlobalFree(HeaderHandle);
    }
    if (DataHandle != nullptr) {
        GlobalUnlock(DataHandle);
        GlobalFree(DataHandle);
    }
}

void TRecordWave::OpenInput()
{
    if (InputOpen)
        return;
    if (Failed(waveInOpen(&WaveIn, 0, &WaveFormat, 0, 0, CALLBACK_NULL))) {
        // Keeps the destructor from closing a device that never opened.
        WaveIn = nullptr;
        ReportFailure("Chyba pri otevreni vstupniho kanalu",
                      {{MMSYSERR_BADDEVICEID, "MMSYSERR_BADDEVICEID..2"},
                       {MMSYSERR_ALLOCATED, "MMSYSERR_ALLOCATED..4"},
                       {MMSYSERR_NODRIVER, "MMSYSERR_NODRIVER..6"},
                       {MMSYSERR_NOMEM, "MMSYSERR_NOMEM..7"},
                       {WAVERR_BADFORMAT, "WAVERR_BADFORMAT..32"}});
        return;
    }
    HeaderHandle = GlobalAlloc(SharedMoveable, sizeof(WAVEHDR));
    if (GlobalSize(HeaderHandle) < sizeof(WAVEHDR)) {
        GlobalFree(HeaderHandle);
        HeaderHandle = nullptr;
        InfoBox("WaveErr_Memory");
        // WaveResult is still 0 from the open, so only the clear InputOpen tells the caller of
        // this failure.
        return;
    }
    Header = static_cast<WAVEHDR*>(GlobalLock(HeaderHandle));
    Header->lpData = static_cast<LPSTR>(DataBlock);
    Header->dwBufferLength = BlockBytes;
    Header->dwBytesRecorded = 0;
    Header->dwFlags = 0;
    Header->dwLoops = 0;
    // A device that leaves the final half frame unwritten then gives 0 there,
    // not what the memory held before.
    std::memset(DataBlock, 0, BlockBytes);

    if (Failed(waveInPrepareHeader(WaveIn, Header, sizeof(WAVEHDR)))) {
        ReportFailure("Chyba pri priprave Header",
                      {{MMSYSERR_INVALHANDLE, "MMSYSERR_INVALHANDLE..5"},
                       {MMSYSERR_NODRIVER, "MMSYSERR_NODRIVER..6"},
                       {MMSYSERR_NOMEM, "MMSYSERR_NOMEM..7"}});
        return;
    }
    if (Failed(waveInAddBuffer(WaveIn, Header, sizeof(WAVEHDR)))) {
        ReportFailure("Chyba WaveInAddBuffer", {{MMSYSERR_INVALHANDLE, "MMSYSERR_INVALHANDLE"},
                                                {MMSYSERR_NODRIVER, "MMSYSERR_NODRIVER"},
                                                {MMSYSERR_NOMEM, "MMSYSERR_NOMEM"}});
        return;
    }
    // Set only once the buffer is queued. After an earlier return StartInput and StopInput do
    // nothing, and the destructor cleans up.
    InputOpen = 0xFFFF;
}

void TRecordWave::StartInput()
{
    if (!InputOpen)
        return;
    // A failed start leaves InputOpen set; CaptureBlock sees it by WaveResult.
    if (Failed(waveInStart(WaveIn)))
        ReportFailure("Chyba WaveInStart", {{MMSYSERR_INVALHANDLE, "MMSYSERR_INVALHANDLE"},
                                            {MMSYSERR_NODRIVER, "MMSYSERR_NODRIVER"},
                                            {MMSYSERR_NOMEM, "MMSYSERR_NOMEM"}});
}

void TRecordWave::StopInput()
{
    if (!InputOpen)
        return;
    if (Failed(waveInStop(WaveIn)))
        ReportFailure(nullptr, {{MMSYSERR_INVALHANDLE, "MMSYSERR_INVALHANDLE"},
                                {MMSYSERR_NODRIVER, "MMSYSERR_NODRIVER"},
                                {MMSYSERR_NOMEM, "MMSYSERR_NOMEM"}});
    // The whole buffer, whatever the device reports in dwBytesRecorded.
    std::memcpy(SampleStore, Header->lpData, Header->dwBufferLength);
    waveInUnprepareHeader(WaveIn, Header, sizeof(WAVEHDR));
    waveInClose(WaveIn);
    WaveIn = nullptr;
    GlobalUnlock(HeaderHandle);
    GlobalFree(HeaderHandle);
    HeaderHandle = nullptr;
    Header = nullptr;
    // Freed only after the close, as the device writes into this memory. The cleared handles keep
    // the destructor from freeing twice.
    GlobalUnlock(DataHandle);
    GlobalFree(DataHandle);
    DataHandle = nullptr;
    DataBlock = nullptr;
    InputOpen = 0;
}
