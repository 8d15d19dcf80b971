#include "platform/linux/PulseDriver.h"
#include "platform/CaptureDevices.h"
#include "platform/KeptDeviceHandle.h"
#include "platform/StreamBlocks.h"
#include "platform/linux/SleepClock.h"
#include "platform/linux/UnacceptedConnections.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// How long one open (or listing) may wait for the server in all: to accept
// the connection, name its default source and set up the record stream. A
// server that takes longer is taken as hung (stopped, or dead-locked) and
// the open fails; what was asked of it is waited for again at the next
// open. Measured here: connecting takes 3 ms on PulseAudio and 5 ms on
// PipeWire, setting the stream up 1 ms and 20 ms.
constexpr std::chrono::milliseconds ServerBound{500};
// A stream that has just been set up may take a while to deliver at all (an
// idle source resumes); its first block's bound counts from its first data,
// though from no later than this after the set-up.
constexpr std::chrono::milliseconds FirstDataGrace{2000};
// The server hands the data over in pieces of about this size (of 16-bit
// stereo at 44100 Hz), so a block ends at most that late; measured with
// bench_real_cycles, the processor time of the program and of the server.
// PipeWire runs its whole graph in cycles no longer than the shortest piece
// a stream asks for: with 10 ms pieces every client ran 5.8 ms cycles and
// the program's server thread took 0.9 % of a core (the program 1.4 %); with
// 40 ms, 23 ms cycles and 0.35 % (the program 0.86 %, the server less too),
// the mean period still the block's and single cycles 209 to 250 ms long.
// PulseAudio hands on what its source delivers as it comes; larger pieces
// only made its own work grow (twice over with 40 ms), so there they stay
// small.
constexpr std::uint32_t PipeWireFragmentBytes = 7056; // 40 ms
constexpr std::uint32_t FragmentBytes = 1764;         // 10 ms

// The file system path of a local server's socket ("unix:/run/..." or
// "/run/..."); empty for any other server.
std::string LocalPath(const char* Server)
{
    std::string path = Server != nullptr ? Server : "";
    if (path.rfind("unix:", 0) == 0)
        path.erase(0, 5);
    return path.rfind('/', 0) == 0 ? path : std::string();
}

bool Gone(pa_context_state_t State)
{
    return State == PA_CONTEXT_FAILED || State == PA_CONTEXT_TERMINATED;
}

bool Gone(pa_stream_state_t State)
{
    return State == PA_STREAM_FAILED || State == PA_STREAM_TERMINATED;
}

// The server's connection and one record stream, kept for the program's
// life and made again after a loss. The mainloop thread fills the queued
// buffer as data arrives; everything the two threads share is guarded by
// Guard. The recorder's thread calls into the server only with the
// mainloop's lock held, and never waits on the server while holding it.
class PulseLink : public PulseDriver
{
public:
    ~PulseLink()
    {
        if (Loop == nullptr)
            return;
        DropConnection();
        pa_threaded_mainloop_stop(Loop);
        pa_threaded_mainloop_free(Loop);
    }

    std::optional<MMRESULT> Open(UINT DeviceId, const WAVEFORMATEX& Format,
                                 std::unique_ptr<WaveInStream>& Handle) override;

    // What a handle does with the kept stream.
    MMRESULT Queue(WAVEHDR& Header)
    {
        std::lock_guard<std::mutex> lock(Guard);
        return Blocks.Queue(Header);
    }

    MMRESULT Start()
    {
        std::lock_guard<std::mutex> lock(Guard);
        if (Gone(StreamState) || Gone(ContextState))
            return MMSYSERR_NODRIVER;
        NoteSleep();
        Blocks.Start(Clock::now());
        return MMSYSERR_NOERROR;
    }

    // Hands a buffer still queued back with what it holds; the mainloop
    // thread writes it no more once this returns.
    void EndInput()
    {
        std::lock_guard<std::mutex> lock(Guard);
        Blocks.EndInput();
    }

    void Detach()
    {
        EndInput();
        std::lock_guard<std::mutex> lock(Guard);
        Attached = false;
    }

    Clock::time_point BoundFrom(Clock::time_point Begun)
    {
        std::lock_guard<std::mutex> lock(Guard);
        if (FirstData)
            return std::max(Begun, *FirstData);
        return std::max(Begun, std::min(Clock::now(), StreamMade + FirstDataGrace));
    }

    bool Lost()
    {
        std::lock_guard<std::mutex> lock(Guard);
        return Gone(StreamState) || Gone(ContextState);
    }

    std::optional<TCaptureDeviceList> ListSources() override;

private:
    enum class Outcome { Ready, Failed, TimedOut };

    bool StartLoop()
    {
        if (Loop != nullptr)
            return true;
        Loop = pa_threaded_mainloop_new();
        if (Loop != nullptr && pa_threaded_mainloop_start(Loop) == 0)
            return true;
        if (Loop != nullptr)
            pa_threaded_mainloop_free(Loop);
        Loop = nullptr;
        return false;
    }

    // Connects, or waits for the connection under way; nothing when no
    // server is there at all.
    std::optional<MMRESULT> Reach();
    std::optional<MMRESULT> Connect();
    MMRESULT MakeStream(const pa_sample_spec& Spec, const std::string& Source);
    // The source to record from: the one chosen, or the server's default
    // unless that is the sound of an output; an error when there is none.
    MMRESULT WantedSource(std::string& Source);

    // Waits, until the open's deadline at most, for the server's answer.
    template <typename State> Outcome Await(const State& Current, State Ready)
    {
        std::unique_lock<std::mutex> lock(Guard);
        const bool answered =
            Changed.wait_until(lock, Deadline, [&] { return Current == Ready || Gone(Current); });
        if (!answered)
            return Outcome::TimedOut;
        return Current == Ready ? Outcome::Ready : Outcome::Failed;
    }
    // The same for Answered, which is tested with Guard held.
    template <typename Test> bool AwaitAnswer(Test Answered)
    {
        std::unique_lock<std::mutex> lock(Guard);
        return Changed.wait_until(lock, Deadline, [&] {
            return Answered() || Gone(ContextState);
        }) && !Gone(ContextState);
    }

    // Both only send to the server and never wait for it.
    void DropStream()
    {
        if (Stream == nullptr)
            return;
        pa_threaded_mainloop_lock(Loop);
        pa_stream_set_state_callback(Stream, nullptr, nullptr);
        pa_stream_set_read_callback(Stream, nullptr, nullptr);
        pa_stream_set_suspended_callback(Stream, nullptr, nullptr);
        pa_stream_disconnect(Stream);
        pa_stream_unref(Stream);
        pa_threaded_mainloop_unlock(Loop);
        Stream = nullptr;
        std::lock_guard<std::mutex> lock(Guard);
        StreamState = PA_STREAM_UNCONNECTED;
        StreamSource.clear();
    }

    void DropConnection()
    {
        DropStream();
        if (Context == nullptr)
            return;
        pa_threaded_mainloop_lock(Loop);
        pa_context_set_state_callback(Context, nullptr, nullptr);
        pa_context_set_subscribe_callback(Context, nullptr, nullptr);
        pa_context_disconnect(Context);
        pa_context_unref(Context);
        pa_threaded_mainloop_unlock(Loop);
        Context = nullptr;
        std::lock_guard<std::mutex> lock(Guard);
        ContextState = PA_CONTEXT_UNCONNECTED;
        DefaultKnown = Asking = AskAgain = false;
    }

    static void OnContextState(pa_context* Context, void* Self)
    {
        auto* link = static_cast<PulseLink*>(Self);
        const pa_context_state_t state = pa_context_get_state(Context);
        {
            std::lock_guard<std::mutex> lock(link->Guard);
            link->ContextState = state;
            link->ContextError = pa_context_errno(Context);
        }
        if (state == PA_CONTEXT_READY) {
            // The server tells of every change of its default source.
            pa_context_set_subscribe_callback(Context, OnServerEvent, link);
            if (pa_operation* asked =
                    pa_context_subscribe(Context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr))
                pa_operation_unref(asked);
            link->AskDefault();
        }
        link->Changed.notify_all();
        WakeWaveWaiters();
    }

    static void OnSourceListed(pa_context*, const pa_source_info* Info, int, void* Self)
    {
        auto* link = static_cast<PulseLink*>(Self);
        {
            std::lock_guard<std::mutex> lock(link->Guard);
            if (Info != nullptr) {
                link->Listed.push_back(
                    {Info->name, Info->description != nullptr ? Info->description : "", false});
                return;
            }
            link->ListDone = true;
        }
        link->Changed.notify_all();
    }

    static void OnServerEvent(pa_context*, pa_subscription_event_type_t, uint32_t, void* Self)
    {
        static_cast<PulseLink*>(Self)->AskDefault();
    }

    // Asks the server for its default source and what it is; one question
    // at a time, asked again when the answer may be out of date. On the
    // mainloop's thread.
    void AskDefault()
    {
        {
            std::lock_guard<std::mutex> lock(Guard);
            if (Asking) {
                AskAgain = true;
                return;
            }
            Asking = true;
        }
        if (pa_operation* asked = pa_context_get_server_info(Context, OnServerInfo, this))
            pa_operation_unref(asked);
    }

    static void OnServerInfo(pa_context* Context, const pa_server_info* Info, void* Self)
    {
        auto* link = static_cast<PulseLink*>(Self);
        if (Info != nullptr && Info->server_name != nullptr) {
            std::lock_guard<std::mutex> lock(link->Guard);
            link->OnPipeWire = std::strstr(Info->server_name, "PipeWire") != nullptr;
        }
        const char* name = Info != nullptr ? Info->default_source_name : nullptr;
        if (name != nullptr && *name != '\0') {
            if (pa_operation* asked =
                    pa_context_get_source_info_by_name(Context, name, OnDefaultSource, link))
                pa_operation_unref(asked);
            return;
        }
        link->Answered(Info != nullptr ? "" : nullptr, false);
    }

    static void OnDefaultSource(pa_context*, const pa_source_info* Info, int Last, void* Self)
    {
        auto* link = static_cast<PulseLink*>(Self);
        if (Info != nullptr)
            link->Answered(Info->name, Info->monitor_of_sink != PA_INVALID_INDEX);
        else if (Last < 0)
            link->Answered("", false); // gone since the server named it
    }

    // Name nullptr: the server did not answer, and what was known stands.
    void Answered(const char* Name, bool Monitor)
    {
        bool again;
        {
            std::lock_guard<std::mutex> lock(Guard);
            if (Name != nullptr) {
                DefaultSource = Name;
                DefaultIsMonitor = Monitor;
                DefaultKnown = true;
            }
            again = AskAgain;
            Asking = AskAgain = false;
        }
        Changed.notify_all();
        if (again)
            AskDefault();
    }

    static void OnStreamState(pa_stream* Stream, void* Self)
    {
        auto* link = static_cast<PulseLink*>(Self);
        {
            std::lock_guard<std::mutex> lock(link->Guard);
            link->StreamState = pa_stream_get_state(Stream);
        }
        link->Changed.notify_all();
        WakeWaveWaiters();
    }

    // A source that stops for a while (suspended by the server) leaves a
    // gap in the signal.
    static void OnSuspended(pa_stream*, void* Self)
    {
        auto* link = static_cast<PulseLink*>(Self);
        std::lock_guard<std::mutex> lock(link->Guard);
        link->Blocks.Break();
    }

    // While the system sleeps the steady clock stands still and the source
    // delivers nothing: what comes after a sleep never continues what came
    // before it. Guard is held.
    void NoteSleep()
    {
        if (Sleep.SleptSinceAsked())
            Blocks.Break();
    }

    static void OnRead(pa_stream* Stream, size_t, void* Self)
    {
        auto* link = static_cast<PulseLink*>(Self);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_peek(Stream, &data, &bytes) == 0 && bytes > 0) {
            {
                std::lock_guard<std::mutex> lock(link->Guard);
                const Clock::time_point now = Clock::now();
                if (!link->FirstData)
                    link->FirstData = now;
                link->NoteSleep();
                // A hole in the stream reads as silence.
                link->Blocks.Arrive(static_cast<const char*>(data), bytes, now);
            }
            pa_stream_drop(Stream);
        }
    }

    pa_threaded_mainloop* Loop = nullptr;
    pa_context* Context = nullptr;
    std::string ServerPath;     // of the server last connected to, when it is local
    Clock::time_point Deadline; // of the open under way
    pa_stream* Stream = nullptr;
    pa_sample_spec StreamSpec{};

    std::mutex Guard;
    std::condition_variable Changed;
    pa_context_state_t ContextState = PA_CONTEXT_UNCONNECTED;
    int ContextError = PA_OK;
    pa_stream_state_t StreamState = PA_STREAM_UNCONNECTED;
    bool Attached = false;
    StreamBlocks Blocks; // cut from what the stream delivers
    SleepWatch Sleep;
    Clock::time_point StreamMade;
    std::optional<Clock::time_point> FirstData;
    std::string StreamSource; // the source the stream records from

    // The server's default source, as it last said.
    std::string DefaultSource; // empty: it has none
    bool DefaultIsMonitor = false;
    bool DefaultKnown = false;
    bool OnPipeWire = false;            // the server is PipeWire's
    bool Asking = false;                // a question about it is under way
    bool AskAgain = false;              // and it changed meanwhile
    std::vector<TCaptureDevice> Listed; // the server's sources, as last listed
    bool ListDone = false;
};

std::optional<MMRESULT> PulseLink::Open(UINT DeviceId, const WAVEFORMATEX& Format,
                                        std::unique_ptr<WaveInStream>& Handle)
{
    if (DeviceId != 0)
        return MMSYSERR_BADDEVICEID;
    pa_sample_spec spec{};
    spec.format = Format.wBitsPerSample == 16  ? PA_SAMPLE_S16LE
                  : Format.wBitsPerSample == 8 ? PA_SAMPLE_U8
                                               : PA_SAMPLE_INVALID;
    spec.rate = Format.nSamplesPerSec;
    spec.channels = static_cast<std::uint8_t>(Format.nChannels);
    if (!pa_sample_spec_valid(&spec))
        return WAVERR_BADFORMAT;
    {
        std::lock_guard<std::mutex> lock(Guard);
        if (Attached)
            return MMSYSERR_ALLOCATED;
    }
    if (!StartLoop())
        return MMSYSERR_NOMEM;
    Deadline = Clock::now() + ServerBound;
    if (std::optional<MMRESULT> reached = Reach(); reached != MMSYSERR_NOERROR)
        return reached;
    std::string source;
    if (MMRESULT wanted = WantedSource(source))
        return wanted;
    if (Stream != nullptr && (!pa_sample_spec_equal(&spec, &StreamSpec) || source != StreamSource))
        DropStream();
    if (Stream == nullptr) {
        if (MMRESULT made = MakeStream(spec, source))
            return made;
    } else if (Await(StreamState, PA_STREAM_READY) != Outcome::Ready) {
        return MMSYSERR_NODRIVER;
    }
    std::lock_guard<std::mutex> lock(Guard);
    Attached = true;
    Handle = std::make_unique<KeptDeviceHandle<PulseLink>>(*this);
    return MMSYSERR_NOERROR;
}

std::optional<MMRESULT> PulseLink::Reach()
{
    bool streamGone, connectionGone;
    {
        std::lock_guard<std::mutex> lock(Guard);
        streamGone = Gone(StreamState);
        connectionGone = Gone(ContextState);
    }
    // A stream that the server ended (its source went, or a request of it
    // went unanswered for libpulse's 30 s) is made anew on the connection it
    // had; only a lost connection is made anew.
    if (connectionGone)
        DropConnection();
    else if (streamGone)
        DropStream();
    // A connection that the server has yet to answer is waited for again,
    // not made anew: a stopped server would otherwise gather one unanswered
    // connection a cycle, until its queue of them is full and it refuses
    // even once it goes on. libpulse gives a connection up after 30 s, but
    // the server still holds it until it goes on: no other is made until
    // it has taken that one.
    if (Context == nullptr) {
        if (!ServerPath.empty() && UnacceptedConnections(ServerPath).value_or(0) > 0)
            return MMSYSERR_NODRIVER;
        return Connect();
    }
    if (Await(ContextState, PA_CONTEXT_READY) != Outcome::Ready)
        return MMSYSERR_NODRIVER;
    return MMSYSERR_NOERROR;
}

MMRESULT PulseLink::WantedSource(std::string& Source)
{
    // Known since the connection was made, and kept up to date by the
    // server's events: asked for only once, not at every block. Which server
    // it is comes with the answer.
    if (!AwaitAnswer([&] { return DefaultKnown; }))
        return MMSYSERR_NODRIVER;
    Source = ChosenCaptureDevice();
    if (!Source.empty())
        return MMSYSERR_NOERROR;
    std::lock_guard<std::mutex> lock(Guard);
    // The server makes the sound of an output its default when the last
    // input goes: that is no input, and never measured unless chosen.
    if (DefaultSource.empty() || DefaultIsMonitor)
        return MMSYSERR_BADDEVICEID;
    Source = DefaultSource;
    return MMSYSERR_NOERROR;
}

std::optional<TCaptureDeviceList> PulseLink::ListSources()
{
    if (!StartLoop())
        return TCaptureDeviceList{};
    Deadline = Clock::now() + ServerBound;
    std::optional<MMRESULT> reached = Reach();
    if (!reached)
        return std::nullopt;
    if (*reached != MMSYSERR_NOERROR)
        return TCaptureDeviceList{}; // a server that does not answer lists nothing
    pa_threaded_mainloop_lock(Loop);
    {
        std::lock_guard<std::mutex> lock(Guard);
        Listed.clear();
        ListDone = false;
    }
    if (pa_operation* asked = pa_context_get_source_info_list(Context, OnSourceListed, this))
        pa_operation_unref(asked);
    pa_threaded_mainloop_unlock(Loop);
    if (!AwaitAnswer([&] { return ListDone && DefaultKnown; }))
        return TCaptureDeviceList{};
    std::lock_guard<std::mutex> lock(Guard);
    for (TCaptureDevice& device : Listed)
        device.Default = device.Name == DefaultSource;
    return TCaptureDeviceList{Listed, true};
}

std::optional<MMRESULT> PulseLink::Connect()
{
    pa_threaded_mainloop_lock(Loop);
    Context = pa_context_new(pa_threaded_mainloop_get_api(Loop), "TALVEK teslametr");
    int result = -1;
    if (Context != nullptr) {
        pa_context_set_state_callback(Context, OnContextState, this);
        // Never start a server of our own: with none there, another driver
        // is tried.
        result = pa_context_connect(Context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
        ServerPath = LocalPath(result == 0 ? pa_context_get_server(Context) : nullptr);
    }
    pa_threaded_mainloop_unlock(Loop);
    if (Context == nullptr)
        return MMSYSERR_NOMEM;
    Outcome outcome = result < 0 ? Outcome::Failed : Await(ContextState, PA_CONTEXT_READY);
    if (outcome == Outcome::Ready)
        return MMSYSERR_NOERROR;
    if (outcome == Outcome::TimedOut)
        return MMSYSERR_NODRIVER; // a server that does not answer (yet)
    int error;
    {
        std::lock_guard<std::mutex> lock(Guard);
        error = ContextError;
    }
    if (result < 0) {
        pa_threaded_mainloop_lock(Loop);
        error = pa_context_errno(Context);
        pa_threaded_mainloop_unlock(Loop);
    }
    DropConnection();
    if (error == PA_ERR_CONNECTIONREFUSED || error == PA_ERR_INVALIDSERVER ||
        error == PA_ERR_NOENTITY)
        return std::nullopt; // no server here
    return MMSYSERR_NODRIVER;
}

MMRESULT PulseLink::MakeStream(const pa_sample_spec& Spec, const std::string& Source)
{
    pa_threaded_mainloop_lock(Loop);
    Stream = pa_stream_new(Context, "LINE IN", &Spec, nullptr);
    int result = -1;
    if (Stream != nullptr) {
        std::uint32_t fragment;
        {
            std::lock_guard<std::mutex> lock(Guard);
            fragment = OnPipeWire ? PipeWireFragmentBytes : FragmentBytes;
            StreamState = PA_STREAM_UNCONNECTED;
            StreamSpec = Spec;
            Blocks.Restart(static_cast<unsigned>(pa_frame_size(&Spec)));
            FirstData.reset();
            StreamMade = Clock::now();
            StreamSource = Source;
        }
        pa_stream_set_state_callback(Stream, OnStreamState, this);
        pa_stream_set_read_callback(Stream, OnRead, this);
        pa_stream_set_suspended_callback(Stream, OnSuspended, this);
        pa_buffer_attr attributes;
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = static_cast<std::uint32_t>(-1);
        attributes.prebuf = static_cast<std::uint32_t>(-1);
        attributes.minreq = static_cast<std::uint32_t>(-1);
        attributes.fragsize = fragment;
        // Never moved to another source: a block holds one source's signal,
        // and a source that goes ends the stream.
        result = pa_stream_connect_record(
            Stream, Source.c_str(), &attributes,
            static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE));
    }
    pa_threaded_mainloop_unlock(Loop);
    if (Stream == nullptr)
        return MMSYSERR_NOMEM;
    const Outcome outcome = result < 0 ? Outcome::Failed : Await(StreamState, PA_STREAM_READY);
    if (outcome == Outcome::Ready)
        return MMSYSERR_NOERROR;
    if (outcome == Outcome::TimedOut)
        return MMSYSERR_NODRIVER; // kept, to be waited for at the next open
    DropStream();
    return MMSYSERR_BADDEVICEID;
}

} // namespace

PulseDriver& ThePulseDriver()
{
    static PulseLink link;
    return link;
}
