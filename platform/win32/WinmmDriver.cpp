// The wave-input driver on the system's winmm: one device kept open and
// recording for the whole run, with several buffers queued to it at all
// times; the recorder's buffer takes what they bring.
#include "platform/CaptureDevices.h"
#include "platform/KeptDeviceHandle.h"
#include "platform/StreamBlocks.h"
#include "platform/WaveInDriver.h"
#include "platform/win32/SystemWaveIn.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// Buffers queued to the system at all times, and the time each holds: the
// system's own thread fills one while the others wait, and a block ends at
// most one buffer's time after its last frame arrived.
constexpr int SystemBuffers = 8;
constexpr DWORD BufferMs = 20;
// A device that has brought nothing for this long (a stalled source, a
// sound server gone) is opened anew at the next open.
constexpr std::chrono::milliseconds SilentBound{500};

// How long the system has slept since it started: the tick count runs on
// while it sleeps, the unbiased interrupt time stands still. Both move in
// ticks of up to 16 ms and are read a moment apart, so less than
// SleepThresholdMs is no sleep.
LONGLONG TimeAsleepMs()
{
    ULONGLONG awake = 0; // in 100 ns
    QueryUnbiasedInterruptTime(&awake);
    return static_cast<LONGLONG>(GetTickCount64() - awake / 10000);
}
constexpr LONGLONG SleepThresholdMs = 100;

// The system's device number that wave-input device 0 stands for now: the
// chosen device's, found by its name at every open, since a device that
// comes or goes moves the others' numbers; else device 0. Nothing while no
// device, or more than one, has the chosen name: another device is never
// recorded in its place.
std::optional<UINT> ChosenDeviceNumber()
{
    const std::string& chosen = ChosenCaptureDevice();
    if (chosen.empty())
        return 0u;
    const std::optional<TCaptureDevice> device =
        FindKeptDevice(ListCaptureDevices().Devices, chosen);
    if (!device)
        return std::nullopt;
    return static_cast<UINT>(std::stoul(device->Name));
}

bool SameFormat(const WAVEFORMATEX& A, const WAVEFORMATEX& B)
{
    return A.wFormatTag == B.wFormatTag && A.nChannels == B.nChannels &&
           A.nSamplesPerSec == B.nSamplesPerSec && A.wBitsPerSample == B.wBitsPerSample;
}

// The system's device and its buffers, kept for the program's life and
// opened again after a failure. A thread of its own takes the buffers the
// system has filled and queues them again; everything the two threads
// share is guarded by Guard, the system calls on the device included.
class WinmmLink
{
public:
    WinmmLink()
        : Filled(CreateEventW(nullptr, FALSE, FALSE, nullptr)), Harvester([this] { Harvest(); })
    {
    }

    ~WinmmLink()
    {
        Quit = true;
        SetEvent(Filled);
        Harvester.join();
        std::lock_guard<std::mutex> lock(Guard);
        CloseDevice();
        CloseHandle(Filled);
    }

    MMRESULT Open(UINT DeviceId, const WAVEFORMATEX& Format, std::unique_ptr<WaveInStream>& Handle);

    MMRESULT Queue(WAVEHDR& Header)
    {
        std::lock_guard<std::mutex> lock(Guard);
        return Blocks.Queue(Header);
    }

    MMRESULT Start()
    {
        std::lock_guard<std::mutex> lock(Guard);
        if (Failure != MMSYSERR_NOERROR)
            return Failure;
        // A block after a sleep begins afresh, however soon it starts.
        const LONGLONG asleep = TimeAsleepMs();
        if (asleep - AsleepAtStart > SleepThresholdMs)
            Blocks.Break();
        AsleepAtStart = asleep;
        Blocks.Start(Clock::now());
        return MMSYSERR_NOERROR;
    }

    void EndInput()
    {
        std::lock_guard<std::mutex> lock(Guard);
        Blocks.EndInput();
    }

    void Detach()
    {
        std::lock_guard<std::mutex> lock(Guard);
        Blocks.EndInput();
        Attached = false;
    }

    bool Lost()
    {
        std::lock_guard<std::mutex> lock(Guard);
        return Failure != MMSYSERR_NOERROR;
    }

private:
    MMRESULT OpenDevice(UINT Number, const WAVEFORMATEX& Format);
    void CloseDevice();
    void Harvest();
    void TakeFilledBuffers();

    std::mutex Guard;
    HANDLE Filled; // set by the system whenever it has filled a buffer
    HWAVEIN Device = nullptr;
    UINT DeviceNumber = 0;
    WAVEFORMATEX DeviceFormat{};
    std::vector<char> Memory;
    std::vector<WAVEHDR> Buffers;
    std::size_t Next = 0; // the buffer the system fills first
    MMRESULT Failure = MMSYSERR_NOERROR;
    Clock::time_point LastData;
    LONGLONG AsleepAtStart = TimeAsleepMs(); // when the last block started
    bool Attached = false;
    StreamBlocks Blocks;
    std::atomic<bool> Quit = false;
    std::thread Harvester;
};

MMRESULT WinmmLink::Open(UINT DeviceId, const WAVEFORMATEX& Format,
                         std::unique_ptr<WaveInStream>& Handle)
{
    if (DeviceId != 0)
        return MMSYSERR_BADDEVICEID;
    if (Filled == nullptr)
        return MMSYSERR_NOMEM; // no event to be woken by
    const std::optional<UINT> number = ChosenDeviceNumber();
    std::lock_guard<std::mutex> lock(Guard);
    if (Attached)
        return MMSYSERR_ALLOCATED;
    // The chosen device has gone: the one kept open, should it still be,
    // is closed with it.
    if (!number) {
        CloseDevice();
        return MMSYSERR_BADDEVICEID;
    }
    if (Device != nullptr &&
        (Failure != MMSYSERR_NOERROR || *number != DeviceNumber ||
         !SameFormat(Format, DeviceFormat) || Clock::now() - LastData > SilentBound))
        CloseDevice();
    if (Device == nullptr)
        if (MMRESULT opened = OpenDevice(*number, Format))
            return opened;
    Attached = true;
    Handle = std::make_unique<KeptDeviceHandle<WinmmLink>>(*this);
    return MMSYSERR_NOERROR;
}

// Guard is held.
MMRESULT WinmmLink::OpenDevice(UINT Number, const WAVEFORMATEX& Format)
{
    WAVEFORMATEX format = Format;
    format.cbSize = 0;
    MMRESULT result = waveInOpen(&Device, Number, &format, reinterpret_cast<DWORD_PTR>(Filled), 0,
                                 CALLBACK_EVENT);
    if (result != MMSYSERR_NOERROR) {
        Device = nullptr;
        return result;
    }
    DeviceNumber = Number;
    DeviceFormat = format;
    const DWORD bytes =
        format.nAvgBytesPerSec * BufferMs / 1000 / format.nBlockAlign * format.nBlockAlign;
    Memory.assign(static_cast<std::size_t>(bytes) * SystemBuffers, 0);
    Buffers.assign(SystemBuffers, WAVEHDR{});
    for (int i = 0; i < SystemBuffers && result == MMSYSERR_NOERROR; ++i) {
        WAVEHDR& buffer = Buffers[i];
        buffer.lpData = Memory.data() + static_cast<std::size_t>(bytes) * i;
        buffer.dwBufferLength = bytes;
        result = waveInPrepareHeader(Device, &buffer, sizeof buffer);
        if (result == MMSYSERR_NOERROR)
            result = waveInAddBuffer(Device, &buffer, sizeof buffer);
    }
    if (result == MMSYSERR_NOERROR)
        result = waveInStart(Device);
    if (result != MMSYSERR_NOERROR) {
        CloseDevice();
        return result;
    }
    Next = 0;
    Failure = MMSYSERR_NOERROR;
    LastData = Clock::now();
    Blocks.Restart(format.nBlockAlign);
    return MMSYSERR_NOERROR;
}

// Guard is held, so the harvesting thread queues nothing meanwhile.
void WinmmLink::CloseDevice()
{
    if (Device == nullptr)
        return;
    waveInReset(Device);
    for (WAVEHDR& buffer : Buffers)
        if (buffer.dwFlags & WHDR_PREPARED)
            waveInUnprepareHeader(Device, &buffer, sizeof buffer);
    waveInClose(Device);
    Device = nullptr;
    Buffers.clear();
    Memory.clear();
    Blocks.Restart(DeviceFormat.nBlockAlign);
}

void WinmmLink::Harvest()
{
    while (WaitForSingleObject(Filled, INFINITE) == WAIT_OBJECT_0 && !Quit) {
        std::lock_guard<std::mutex> lock(Guard);
        TakeFilledBuffers();
    }
}

// The system fills the buffers in the order they were queued. Guard is held.
void WinmmLink::TakeFilledBuffers()
{
    while (Device != nullptr && Failure == MMSYSERR_NOERROR) {
        WAVEHDR& buffer = Buffers[Next];
        if (!(std::atomic_ref<DWORD>(buffer.dwFlags).load(std::memory_order_acquire) & WHDR_DONE))
            return;
        if (buffer.dwBytesRecorded > 0) {
            LastData = Clock::now();
            Blocks.Arrive(buffer.lpData, buffer.dwBytesRecorded, LastData);
        }
        buffer.dwFlags &= ~WHDR_DONE;
        buffer.dwBytesRecorded = 0;
        Failure = waveInAddBuffer(Device, &buffer, sizeof buffer);
        if (Failure != MMSYSERR_NOERROR)
            WakeWaveWaiters();
        Next = (Next + 1) % Buffers.size();
    }
}

class WinmmDriver : public WaveInDriver
{
public:
    MMRESULT Open(UINT DeviceId, const WAVEFORMATEX& Format,
                  std::unique_ptr<WaveInStream>& Stream) override
    {
        return Link.Open(DeviceId, Format, Stream);
    }

private:
    WinmmLink Link;
};

} // namespace

WaveInDriver& SystemWaveInDriver()
{
    static WinmmDriver driver;
    return driver;
}
