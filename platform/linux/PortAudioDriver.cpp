#include "platform/linux/PortAudioDriver.h"
#include "platform/linux/BoundedCall.h"

#include <alsa/asoundlib.h>
#include <portaudio.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>

namespace
{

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

// Calls on a stream that can wait on the sound server. A server that dies at
// the wrong moment can dead-lock its client library for good (seen: the
// PulseAudio client's thread and PortAudio's callback thread waiting on each
// other while Pa_AbortStream joins the latter), so these calls run with a
// bound; a stream whose call does not come back is abandoned, with its
// threads and state, rather than the window.
constexpr std::chrono::milliseconds ServerCallBound{500};

bool PortAudioUp = false;
// Streams given up on. PortAudio cannot be ended while they hang in it: it
// would join their threads.
std::atomic<int> AbandonedStreams{0};

void StopPortAudio()
{
    if (PortAudioUp && AbandonedStreams == 0)
        Pa_Terminate();
    PortAudioUp = false;
}

PaError StartPortAudio()
{
    if (PortAudioUp || AbandonedStreams > 0)
        return PortAudioUp ? paNoError : paNotInitialized;
    static const bool stoppedAtExit = std::atexit(StopPortAudio) == 0;
    (void)stoppedAtExit;
    SilenceAudioBackends();
    PaError error = Pa_Initialize();
    PortAudioUp = error == paNoError;
    return error;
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

// What the callback thread uses; it lives as long as that thread may run.
struct StreamState {
    explicit StreamState(unsigned BytesPerFrame) : BytesPerFrame(BytesPerFrame) {}
    const unsigned BytesPerFrame;
    std::atomic<WAVEHDR*> Queued{nullptr};
    DWORD Filled = 0; // bytes of the queued buffer written so far

    void Fill(const char* input, unsigned long bytes)
    {
        WAVEHDR* header = Queued.load(std::memory_order_acquire);
        if (header == nullptr)
            return;
        unsigned long room = header->dwBufferLength - Filled;
        unsigned long take = bytes < room ? bytes : room;
        if (input != nullptr)
            std::memcpy(header->lpData + Filled, input, take);
        else
            std::memset(header->lpData + Filled, 0, take);
        Filled += take;
        if (Filled == header->dwBufferLength) {
            Queued.store(nullptr, std::memory_order_relaxed);
            MarkWaveHeaderDone(*header, Filled);
        }
    }

    static int Deliver(const void* input, void*, unsigned long frames,
                       const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self)
    {
        auto* state = static_cast<StreamState*>(self);
        state->Fill(static_cast<const char*>(input), frames * state->BytesPerFrame);
        return paContinue;
    }
};

class PortAudioStream : public WaveInStream
{
public:
    PortAudioStream(PaStream* Stream, StreamState* State) : Stream(Stream), State(State) {}
    ~PortAudioStream() override
    {
        if (!Abandoned)
            delete State;
    }

    MMRESULT Prepare(WAVEHDR&) override { return MMSYSERR_NOERROR; }
    MMRESULT Unprepare(WAVEHDR&) override { return MMSYSERR_NOERROR; }

    MMRESULT AddBuffer(WAVEHDR& Header) override
    {
        // One buffer at a time is all the recorder asks for.
        if (Abandoned || State->Queued.load() != nullptr)
            return MMSYSERR_ERROR;
        State->Filled = 0;
        State->Queued.store(&Header, std::memory_order_release);
        return MMSYSERR_NOERROR;
    }

    MMRESULT Start() override
    {
        return Bounded([](PaStream* stream) { return Pa_StartStream(stream); });
    }

    // A stream whose source has stopped delivering never returns from a
    // regular stop, so input is always ended by aborting.
    MMRESULT Stop() override { return EndInput(); }

    MMRESULT Reset() override { return EndInput(); }

    MMRESULT Close() override
    {
        EndInput();
        return Bounded([](PaStream* stream) { return Pa_CloseStream(stream); });
    }

private:
    // Runs a call on the stream within the bound; a stream given up on
    // takes no more calls.
    MMRESULT Bounded(PaError (*Call)(PaStream*))
    {
        if (Abandoned)
            return MMSYSERR_NODRIVER;
        auto result = std::make_shared<PaError>(paNoError);
        PaStream* stream = Stream;
        if (FinishesWithin(ServerCallBound, [Call, stream, result] { *result = Call(stream); }))
            return ResultOf(*result);
        Abandon();
        return MMSYSERR_NODRIVER;
    }

    MMRESULT EndInput()
    {
        MMRESULT result = MMSYSERR_NOERROR;
        if (!Abandoned && Pa_IsStreamStopped(Stream) == 0)
            result = Bounded([](PaStream* stream) { return Pa_AbortStream(stream); });
        // The callback thread has ended, or is given up on: a buffer still
        // queued is handed back.
        if (WAVEHDR* header = State->Queued.exchange(nullptr))
            MarkWaveHeaderDone(*header, Abandoned ? 0 : State->Filled);
        return result;
    }

    // The stream and its state stay where they are, for the threads stuck
    // in them.
    void Abandon()
    {
        Abandoned = true;
        ++AbandonedStreams;
    }

    PaStream* Stream;
    StreamState* State;
    bool Abandoned = false;
};

class PortAudioDriver : public WaveInDriver
{
public:
    MMRESULT Open(UINT DeviceId, const WAVEFORMATEX& Format,
                  std::unique_ptr<WaveInStream>& Stream) override
    {
        if (DeviceId != 0)
            return MMSYSERR_BADDEVICEID;
        if (StartPortAudio() != paNoError)
            return MMSYSERR_NODRIVER;
        PaDeviceIndex device = Pa_GetDefaultInputDevice();
        if (device == paNoDevice) {
            // PortAudio lists devices only while it starts: an audio server
            // that came up later is seen only after a fresh start.
            StopPortAudio();
            if (StartPortAudio() != paNoError)
                return MMSYSERR_NODRIVER;
            device = Pa_GetDefaultInputDevice();
        }
        if (Pa_GetHostApiCount() <= 0)
            return MMSYSERR_NODRIVER;
        if (device == paNoDevice)
            return MMSYSERR_BADDEVICEID;

        PaSampleFormat sampleFormat;
        switch (Format.wBitsPerSample) {
        case 8:
            sampleFormat = paUInt8;
            break;
        case 16:
            sampleFormat = paInt16;
            break;
        default:
            return WAVERR_BADFORMAT;
        }
        PaStreamParameters input{};
        input.device = device;
        input.channelCount = Format.nChannels;
        input.sampleFormat = sampleFormat;
        input.suggestedLatency = Pa_GetDeviceInfo(device)->defaultHighInputLatency;

        auto* state = new StreamState(Format.nBlockAlign);
        auto opened = std::make_shared<PaStream*>(nullptr);
        auto error = std::make_shared<PaError>(paNoError);
        const double rate = Format.nSamplesPerSec;
        if (!FinishesWithin(ServerCallBound, [input, rate, state, opened, error] {
                *error =
                    Pa_OpenStream(opened.get(), &input, nullptr, rate, paFramesPerBufferUnspecified,
                                  paClipOff, StreamState::Deliver, state);
            })) {
            ++AbandonedStreams; // the state stays for a stream that may yet open
            return MMSYSERR_NODRIVER;
        }
        if (*error != paNoError) {
            delete state;
            return ResultOf(*error);
        }
        Stream = std::make_unique<PortAudioStream>(*opened, state);
        return MMSYSERR_NOERROR;
    }
};

} // namespace

WaveInDriver& ThePortAudioDriver()
{
    static PortAudioDriver driver;
    return driver;
}
