/*
 * Records from the default input device through PortAudio, behind the wave-input driver interface.
 * Open starts the library if needed and hands out a stream; AddBuffer then queues one header,
 * Start sets the stream running, and the callback copies arriving bytes into that header until it
 * is full and marks it done. The caller's thread and PortAudio's callback thread meet in the
 * atomic Queued pointer, which says whether there is a buffer to write into.
 */
#include "platform/PortAudioDriver.h"

#include <alsa/asoundlib.h>
#include <portaudio.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace
{

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
void IgnoreJackMessage(const char*) {}

// PortAudio probes ALSA and JACK while it starts and both print dozens of
// lines about devices that are absent; none of it concerns the user.
void SilenceAudioBackends()
{
    snd_lib_error_set_handler(IgnoreAlsaError);
    // The last argument 0 keeps a value that the environment already has.
    setenv("JACK_NO_START_SERVER", "1", 0);
    using SetJackHandler = void (*)(void (*)(const char*));
    // The setters are looked up among the libraries already loaded, so the program needs no link
    // to JACK; where one is absent the lookup gives null and is skipped.
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
        if (auto set = reinterpret_cast<SetJackHandler>(dlsym(RTLD_DEFAULT, name)))
            set(IgnoreJackMessage);
}

// True from a successful Pa_Initialize to the matching Pa_Terminate, which keeps the two calls
// paired.
bool PortAudioUp = false;

void StopPortAudio()
{
    if (PortAudioUp)
        Pa_Terminate();
    PortAudioUp = false;
}

// Does nothing when the library is already up. After a failure the flag stays false, so the next
// Open tries again.
PaError StartPortAudio()
{
    if (PortAudioUp)
        return paNoError;
    // A static initialiser runs once, so the exit handler is registered a single time however
    // often Open restarts the library.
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

class PortAudioStream : public WaveInStream
{
public:
    explicit PortAudioStream(unsigned BytesPerFrame) : BytesPerFrame(BytesPerFrame) {}

    PaStream** Handle() { return &Stream; }

    // PortAudio takes a plain function, so the object comes back through the user pointer given in
    // Open. Frames become bytes here: 441 frames of 4 bytes are 1764. Returning paContinue even
    // with no buffer queued keeps the stream running between buffers.
    static int Deliver(const void* input, void*, unsigned long frames,
                       const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self)
    {
        static_cast<PortAudioStream*>(self)->Fill(
            static_cast<const char*>(input),
            frames * static_cast<PortAudioStream*>(self)->BytesPerFrame);
        return paContinue;
    }

    MMRESULT Prepare(WAVEHDR&) override { return MMSYSERR_NOERROR; }
    MMRESULT Unprepare(WAVEHDR&) override { return MMSYSERR_NOERROR; }

    MMRESULT AddBuffer(WAVEHDR& Header) override
    {
        // One buffer at a time is all the recorder asks for.
        if (Queued.load() != nullptr)
            return MMSYSERR_ERROR;
        // Reset before the release store, so that the callback, which loads the pointer with
        // acquire, sees the zero together with the new header.
        Filled = 0;
        Queued.store(&Header, std::memory_order_release);
        return MMSYSERR_NOERROR;
    }

    MMRESULT Start() override { return ResultOf(Pa_StartStream(Stream)); }

    // A stream whose source has stopped delivering never returns from a
    // regular stop, so input is always ended by aborting.
    MMRESULT Stop() override { return EndInput(); }

    MMRESULT Reset() override { return EndInput(); }

    MMRESULT Close() override
    {
        EndInput();
        PaError error = Pa_CloseStream(Stream);
        Stream = nullptr;
        return ResultOf(error);
    }

private:
    void Fill(const char* input, unsigned long bytes)
    {
        WAVEHDR* header = Queued.load(std::memory_order_acquire);
        if (header == nullptr)
            return;
        // What exceeds the room is dropped, not kept for the next buffer: with 900 of 1000 bytes
        // filled and 400 arriving, 100 are copied and 300 are lost.
        unsigned long room = header->dwBufferLength - Filled;
        unsigned long take = bytes < room ? bytes : room;
        if (input != nullptr)
            std::memcpy(header->lpData + Filled, input, take);
        else
            std::memset(header->lpData + Filled, 0, take);
        Filled += take;
        if (Filled == header->dwBufferLength) {
            // Cleared before the header is marked done: the waiter may queue the next buffer at
            // once, and AddBuffer refuses while the pointer is set.
            Queued.store(nullptr, std::memory_order_relaxed);
            MarkWaveHeaderDone(*header, Filled);
        }
    }

    // Shared by Stop, Reset and Close, and harmless to repeat: a stopped stream is not aborted
    // again, and the exchange yields a header only once. A partly filled header goes back with the
    // bytes it has.
    MMRESULT EndInput()
    {
        PaError error = paNoError;
        if (Pa_IsStreamStopped(Stream) == 0)
            error = Pa_AbortStream(Stream);
        // The callback thread has ended: a buffer still queued is handed back.
        if (WAVEHDR* header = Queued.exchange(nullptr))
            MarkWaveHeaderDone(*header, Filled);
        return ResultOf(error);
    }

    unsigned BytesPerFrame;
    PaStream* Stream = nullptr;
    std::atomic<WAVEHDR*> Queued{nullptr};
    DWORD Filled = 0; // bytes of the queued buffer written so far
};

class PortAudioDriver : public WaveInDriver
{
public:
    MMRESULT Open(UINT DeviceId, const WAVEFORMATEX& Format,
                  std::unique_ptr<WaveInStream>& Stream) override
    {
        // Only device 0 exists here, and it stands for PortAudio's default input.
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
        // Tested before the device, so that having no audio system at all is reported differently
        // from having no input device.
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

        // The callback keeps this object's raw address, so the object must not move; handing over
        // the unique_ptr below transfers ownership only. Stream is set on success alone.
        auto stream = std::make_unique<PortAudioStream>(Format.nBlockAlign);
        PaError error = Pa_OpenStream(stream->Handle(), &input, nullptr, Format.nSamplesPerSec,
                                      paFramesPerBufferUnspecified, paClipOff,
                                      PortAudioStream::Deliver, stream.get());
        if (error != paNoError)
            return ResultOf(error);
        Stream = std::move(stream);
        return MMSYSERR_NOERROR;
    }
};

} // namespace

WaveInDriver& ThePortAudioDriver()
{
    static PortAudioDriver driver;
    return driver;
}
