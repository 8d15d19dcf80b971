#include "platform/linux/PortAudioDriver.h"
#include "platform/CaptureDevices.h"
#include "platform/linux/BoundedCall.h"
#include "platform/linux/PortAudioBlock.h"

#include <alsa/asoundlib.h>
#include <portaudio.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <mutex>

namespace
{

using Clock = std::chrono::steady_clock;

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
void IgnoreJackMessage(const char*) {}

// PortAudio probes ALSA and JACK while it starts and both print dozens of
// lines about devices that are absent; none of it concerns the user.
void SilenceAudioBackends()
{
    snd_lib_error_set_handler(IgnoreAlsaError);
    setenv("JACK_NO_START_SERVER", "1", 0);
    using SetJackHandler = void (*)(void (*)(const char*));
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
        if (auto set = reinterpret_cast<SetJackHandler>(dlsym(RTLD_DEFAULT, name)))
            set(IgnoreJackMessage);
}

// Every PortAudio call runs on a thread of its own with a bound: a sound
// server that dies or stops at the wrong moment can hold its client library
// for good (seen: the PulseAudio client's thread and PortAudio's callback
// thread waiting on each other while Pa_AbortStream joins the latter, and
// Pa_Initialize connecting to a stopped server). The caller then goes on
// without the call, and the thread that made it undoes it once it returns.
constexpr std::chrono::milliseconds ServerCallBound{500};
// PortAudio's lists are not guarded against two threads, and the calls of
// threads given up on go on; so one call at a time, with its late part.
std::mutex PortAudioLock;
// Calls given up on that have not come back yet. While there is one, no
// stream is opened: every cycle would only add a thread queued behind it.
std::atomic<int> CallsAway{0};

// PortAudio lists devices only while it starts: a device that came up
// later is seen only after a fresh start. Each start keeps about 12 KiB of
// ALSA's, so while there is no device it is started again at most this
// often.
constexpr std::chrono::seconds DeviceSearchInterval{10};

// Guarded by PortAudioLock.
bool PortAudioUp = false;
Clock::time_point LastStart;

PaError StartPortAudio()
{
    if (PortAudioUp)
        return paNoError;
    SilenceAudioBackends();
    LastStart = Clock::now();
    PaError error = Pa_Initialize();
    PortAudioUp = error == paNoError;
    return error;
}

void StopPortAudio()
{
    if (PortAudioUp)
        Pa_Terminate();
    PortAudioUp = false;
}

// Runs Call with PortAudio to itself, within the bound. Late undoes it when
// it comes back after the bound.
bool Bounded(std::function<void()> Call, std::function<void()> Late = nullptr)
{
    auto undo = [Late = std::move(Late)] {
        if (Late)
            Late();
        --CallsAway;
    };
    if (FinishesWithin(ServerCallBound, std::move(Call), std::move(undo), &PortAudioLock))
        return true;
    ++CallsAway;
    return false;
}

void StopPortAudioAtExit()
{
    if (CallsAway == 0)
        Bounded(StopPortAudio);
}

MMRESULT ResultOf(PaError error)
{
    switch (error) {
    case paNoError:
        return MMSYSERR_NOERROR;
    case paInvalidDevice:
        return MMSYSERR_BADDEVICEID;
    case paDeviceUnavailable:
        return MMSYSERR_ALLOCATED;
    case paHostApiNotFound:
    case paInvalidHostApi:
        return MMSYSERR_NODRIVER;
    case paInsufficientMemory:
        return MMSYSERR_NOMEM;
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
    case paInvalidChannelCount:
        return WAVERR_BADFORMAT;
    default:
        return MMSYSERR_ERROR;
    }
}

// A stream and the state its callback writes, closed together by whichever
// thread ends it.
struct OpenStream {
    PaStream* Stream = nullptr;
    std::shared_ptr<PortAudioBlock> State;

    void Close()
    {
        if (Stream != nullptr) {
            Pa_AbortStream(Stream);
            Pa_CloseStream(Stream);
        }
        Stream = nullptr;
        State.reset();
    }
};

class PortAudioStream : public WaveInStream
{
public:
    explicit PortAudioStream(std::shared_ptr<OpenStream> Open)
        : Open(std::move(Open)), State(this->Open->State)
    {
    }

    MMRESULT Prepare(WAVEHDR&) override { return MMSYSERR_NOERROR; }
    MMRESULT Unprepare(WAVEHDR&) override { return MMSYSERR_NOERROR; }

    MMRESULT AddBuffer(WAVEHDR& Header) override
    {
        std::lock_guard<std::mutex> lock(State->Guard);
        // One buffer at a time is all the recorder asks for.
        if (Abandoned || State->Queued != nullptr)
            return MMSYSERR_ERROR;
        State->Filled = 0;
        State->Queued = &Header;
        return MMSYSERR_NOERROR;
    }

    MMRESULT Start() override
    {
        return Call([](PaStream* stream) { return Pa_StartStream(stream); });
    }

    // A stream whose source has stopped delivering never returns from a
    // regular stop, so input is always ended by aborting.
    MMRESULT Stop() override { return EndInput(); }

    MMRESULT Reset() override { return EndInput(); }

    // A stream given up on is closed by the thread of its late call, so the
    // handle may go at once.
    MMRESULT Close() override
    {
        EndInput();
        if (Abandoned)
            return MMSYSERR_NOERROR;
        std::shared_ptr<OpenStream> open = Open;
        auto result = std::make_shared<PaError>(paNoError);
        Abandoned = !Bounded([open, result] {
            *result = Pa_CloseStream(open->Stream);
            open->Stream = nullptr;
            open->State.reset();
        });
        return Abandoned ? MMSYSERR_NOERROR : ResultOf(*result);
    }

private:
    // Runs a call on the stream within the bound. A stream given up on takes
    // no more calls; the thread of the late call closes it.
    MMRESULT Call(PaError (*What)(PaStream*))
    {
        if (Abandoned)
            return MMSYSERR_NODRIVER;
        std::shared_ptr<OpenStream> open = Open;
        auto result = std::make_shared<PaError>(paNoError);
        if (Bounded([open, What, result] { *result = What(open->Stream); },
                    [open] { open->Close(); }))
            return ResultOf(*result);
        Abandoned = true;
        return MMSYSERR_NODRIVER;
    }

    MMRESULT EndInput()
    {
        MMRESULT result = MMSYSERR_NOERROR;
        if (!Abandoned)
            result = Call([](PaStream* stream) {
                return Pa_IsStreamStopped(stream) == 0 ? Pa_AbortStream(stream) : paNoError;
            });
        // The callback has ended, or will write no more: the buffer is
        // handed back, with what it holds unless the stream was given up on.
        State->HandBack(!Abandoned);
        return result;
    }

    std::shared_ptr<OpenStream> Open;
    std::shared_ptr<PortAudioBlock> State;
    bool Abandoned = false;
};

// The input device of this name; the default input device for no name.
// PortAudioLock is held.
PaDeviceIndex InputDevice(const std::string& Name)
{
    if (Name.empty())
        return Pa_GetDefaultInputDevice();
    for (PaDeviceIndex device = 0; device < Pa_GetDeviceCount(); ++device) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
        if (info != nullptr && info->maxInputChannels > 0 && Name == info->name)
            return device;
    }
    return paNoDevice;
}

// Opens device 0: the chosen device, or the default input device.
// PortAudioLock is held.
MMRESULT OpenDefaultInput(const WAVEFORMATEX& Format, const std::string& Chosen, OpenStream& Opened)
{
    static const bool stoppedAtExit = std::atexit(StopPortAudioAtExit) == 0;
    (void)stoppedAtExit;
    if (StartPortAudio() != paNoError)
        return MMSYSERR_NODRIVER;
    PaDeviceIndex device = InputDevice(Chosen);
    if (device == paNoDevice && Clock::now() - LastStart >= DeviceSearchInterval) {
        StopPortAudio();
        if (StartPortAudio() != paNoError)
            return MMSYSERR_NODRIVER;
        device = InputDevice(Chosen);
    }
    if (Pa_GetHostApiCount() <= 0)
        return MMSYSERR_NODRIVER;
    if (device == paNoDevice)
        return MMSYSERR_BADDEVICEID;

    PaStreamParameters input{};
    input.device = device;
    input.channelCount = Format.nChannels;
    input.sampleFormat = Format.wBitsPerSample == 8 ? paUInt8 : paInt16;
    input.suggestedLatency = Pa_GetDeviceInfo(device)->defaultHighInputLatency;
    auto state = std::make_shared<PortAudioBlock>(Format.nBlockAlign);
    PaStream* stream = nullptr;
    PaError error =
        Pa_OpenStream(&stream, &input, nullptr, Format.nSamplesPerSec, paFramesPerBufferUnspecified,
                      paClipOff, PortAudioBlock::Deliver, state.get());
    if (error != paNoError)
        return ResultOf(error);
    Opened.Stream = stream;
    Opened.State = std::move(state);
    return MMSYSERR_NOERROR;
}

class PortAudioDriver : public WaveInDriver
{
public:
    MMRESULT Open(UINT DeviceId, const WAVEFORMATEX& Format,
                  std::unique_ptr<WaveInStream>& Stream) override
    {
        if (DeviceId != 0)
            return MMSYSERR_BADDEVICEID;
        if (Format.wBitsPerSample != 8 && Format.wBitsPerSample != 16)
            return WAVERR_BADFORMAT;
        if (CallsAway > 0)
            return MMSYSERR_NODRIVER;
        auto opened = std::make_shared<OpenStream>();
        auto result = std::make_shared<MMRESULT>(MMSYSERR_NOERROR);
        if (!Bounded([Format, Chosen = ChosenCaptureDevice(), opened,
                      result] { *result = OpenDefaultInput(Format, Chosen, *opened); },
                     [opened] { opened->Close(); }))
            return MMSYSERR_NODRIVER;
        if (*result == MMSYSERR_NOERROR)
            Stream = std::make_unique<PortAudioStream>(opened);
        return *result;
    }
};

} // namespace

std::vector<TCaptureDevice> ListPortAudioInputs()
{
    auto devices = std::make_shared<std::vector<TCaptureDevice>>();
    if (CallsAway > 0 || !Bounded([devices] {
            if (StartPortAudio() != paNoError)
                return;
            const PaDeviceIndex preferred = Pa_GetDefaultInputDevice();
            for (PaDeviceIndex device = 0; device < Pa_GetDeviceCount(); ++device) {
                const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
                if (info != nullptr && info->maxInputChannels > 0)
                    devices->push_back({info->name, info->name, device == preferred});
            }
        }))
        return {};
    return *devices;
}

WaveInDriver& ThePortAudioDriver()
{
    static PortAudioDriver driver;
    return driver;
}
