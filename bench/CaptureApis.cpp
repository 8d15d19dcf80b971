// What keeping a capture stream running costs through each of the system's
// interfaces: 16-bit stereo at 44100 Hz from the default device, for
// SECONDS each, through winmm as the program's driver does it (eight 20-ms
// buffers, woken by an event), and through WASAPI in shared mode, woken by
// its event and read every 20 ms. Prints the processor time of the whole
// process as a share of one core and the bytes that came per second.
//   bench_capture_apis [SECONDS]   (10; bench_wine_cycles apis runs it under
//   Wine with the private server)
#include "bench/Resources.h"

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmsystem.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr WAVEFORMATEX Format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
constexpr DWORD PieceMs = 20;

// Runs Step until Seconds have passed and prints what the run cost; Step
// returns the bytes it took.
void Measure(const char* Name, double Seconds, const std::function<std::size_t()>& Step)
{
    const double cpu = CpuSeconds();
    const Clock::time_point begun = Clock::now();
    std::size_t bytes = 0;
    while (std::chrono::duration<double>(Clock::now() - begun).count() < Seconds)
        bytes += Step();
    const double wall = std::chrono::duration<double>(Clock::now() - begun).count();
    std::printf("%s: processor %.1f %% of one core, %.0f bytes/s\n", Name,
                100 * (CpuSeconds() - cpu) / wall, bytes / wall);
}

bool Winmm(double Seconds)
{
    HANDLE filled = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HWAVEIN device = nullptr;
    if (waveInOpen(&device, 0, &Format, reinterpret_cast<DWORD_PTR>(filled), 0, CALLBACK_EVENT) !=
        MMSYSERR_NOERROR)
        return false;
    const DWORD bytes = Format.nAvgBytesPerSec * PieceMs / 1000;
    std::vector<char> memory(bytes * 8);
    std::vector<WAVEHDR> buffers(8);
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        buffers[i].lpData = memory.data() + bytes * i;
        buffers[i].dwBufferLength = bytes;
        waveInPrepareHeader(device, &buffers[i], sizeof(WAVEHDR));
        waveInAddBuffer(device, &buffers[i], sizeof(WAVEHDR));
    }
    waveInStart(device);
    std::size_t next = 0;
    Measure("winmm, 8 buffers of 20 ms, event", Seconds, [&] {
        std::size_t taken = 0;
        WaitForSingleObject(filled, 200);
        for (; buffers[next].dwFlags & WHDR_DONE; next = (next + 1) % buffers.size()) {
            taken += buffers[next].dwBytesRecorded;
            buffers[next].dwFlags &= ~WHDR_DONE;
            waveInAddBuffer(device, &buffers[next], sizeof(WAVEHDR));
        }
        return taken;
    });
    waveInReset(device);
    for (WAVEHDR& buffer : buffers)
        waveInUnprepareHeader(device, &buffer, sizeof(WAVEHDR));
    waveInClose(device);
    CloseHandle(filled);
    return true;
}

// Shared mode, woken by the system's event or read every 20 ms.
bool Wasapi(double Seconds, bool Event)
{
    IMMDeviceEnumerator* devices = nullptr;
    IMMDevice* device = nullptr;
    IAudioClient* client = nullptr;
    IAudioCaptureClient* capture = nullptr;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void**>(&devices))) ||
        FAILED(devices->GetDefaultAudioEndpoint(eCapture, eConsole, &device)) ||
        FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                reinterpret_cast<void**>(&client))))
        return false;
    const DWORD flags = (Event ? AUDCLNT_STREAMFLAGS_EVENTCALLBACK : 0) |
                        AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                        AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
    const REFERENCE_TIME halfSecond = 5000000; // in 100 ns
    HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (FAILED(
            client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, halfSecond, 0, &Format, nullptr)) ||
        (Event && FAILED(client->SetEventHandle(ready))) ||
        FAILED(client->GetService(__uuidof(IAudioCaptureClient),
                                  reinterpret_cast<void**>(&capture))) ||
        FAILED(client->Start()))
        return false;
    Measure(Event ? "WASAPI shared, event" : "WASAPI shared, read every 20 ms", Seconds, [&] {
        if (Event)
            WaitForSingleObject(ready, 200);
        else
            Sleep(PieceMs);
        std::size_t taken = 0;
        BYTE* data = nullptr;
        UINT32 frames = 0;
        DWORD state = 0;
        while (capture->GetBuffer(&data, &frames, &state, nullptr, nullptr) == S_OK) {
            taken += frames * Format.nBlockAlign;
            capture->ReleaseBuffer(frames);
        }
        return taken;
    });
    client->Stop();
    capture->Release();
    client->Release();
    device->Release();
    devices->Release();
    CloseHandle(ready);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const bool measured = Winmm(seconds) && Wasapi(seconds, true) && Wasapi(seconds, false);
    CoUninitialize();
    return measured ? 0 : 1;
}
