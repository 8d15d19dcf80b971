/*
 * Plays a wave-input device from a script that the test sets in public fields. The driver is
 * installed for as long as it lives, and the streams it opens hold a reference to it, so it must
 * outlive them. Fields are read at the time of the call, so a test may change them midway, even
 * from OnStart. Data moves in Start, not in AddBuffer, so a buffer must be queued first.
 */
#include "support/ScriptedDriver.h"

#include <algorithm>
#include <cstring>

namespace
{

class ScriptedStream : public WaveInStream
{
public:
    // StreamsOpen follows the life of the stream object; Close only logs.
    explicit ScriptedStream(ScriptedDriver& Script) : Script(Script) { ++Script.StreamsOpen; }
    ~ScriptedStream() override { --Script.StreamsOpen; }

    MMRESULT Prepare(WAVEHDR&) override { return Log("prepare", Script.PrepareResult); }
    MMRESULT Unprepare(WAVEHDR&) override { return Log("unprepare", MMSYSERR_NOERROR); }
    MMRESULT AddBuffer(WAVEHDR& Header) override
    {
        // The header is queued even when the scripted result is an error, and must stay alive
        // until Start or Reset has marked it done.
        Queued = &Header;
        return Log("add", Script.AddBufferResult);
    }
    MMRESULT Start() override
    {
        Log("start", MMSYSERR_NOERROR);
        // A failed start leaves the buffer queued, for Reset to finish.
        if (Script.StartResult != MMSYSERR_NOERROR)
            return Script.StartResult;
        if (Script.OnStart)
            Script.OnStart();
        if (Queued != nullptr && !Script.Stall) {
            // The copy is bounded by the buffer and by Block, but the reported count is not:
            // BytesRecorded = 50000 is passed on as 50000 although Block holds 40002 bytes.
            std::uint32_t bytes =
                std::min<std::uint32_t>(Script.BytesFilled, Queued->dwBufferLength);
            std::memcpy(Queued->lpData, Script.Block.data(),
                        std::min<std::size_t>(bytes, Script.Block.size() * 2));
            MarkWaveHeaderDone(*Queued, Script.BytesRecorded, Script.Follows);
            Queued = nullptr;
        }
        return MMSYSERR_NOERROR;
    }
    MMRESULT Stop() override { return Log("stop", Script.StopResult); }
    MMRESULT Reset() override
    {
        if (Queued != nullptr)
            MarkWaveHeaderDone(*Queued, 0);
        Queued = nullptr;
        return Log("reset", MMSYSERR_NOERROR);
    }
    MMRESULT Close() override { return Log("close", Script.CloseResult); }

private:
    MMRESULT Log(const char* Call, MMRESULT Result)
    {
        Script.Calls.push_back(Call);
        return Result;
    }

    ScriptedDriver& Script;
    WAVEHDR* Queued = nullptr;
};

} // namespace

ScriptedDriver::ScriptedDriver() : Block(20001, 0)
{
    SetWaveInDriver(this);
}

ScriptedDriver::~ScriptedDriver()
{
    SetWaveInDriver(nullptr);
}

MMRESULT ScriptedDriver::Open(UINT DeviceId, const WAVEFORMATEX& Format,
                              std::unique_ptr<WaveInStream>& Stream)
{
    Calls.push_back("open");
    LastDevice = DeviceId;
    LastFormat = Format;
    if (OpenResult != MMSYSERR_NOERROR)
        return OpenResult;
    Stream = std::make_unique<ScriptedStream>(*this);
    return MMSYSERR_NOERROR;
}

int ScriptedDriver::Count(const std::string& Call) const
{
    return static_cast<int>(std::count(Calls.begin(), Calls.end(), Call));
}

void ScriptedDriver::FillChannels(std::uint16_t First, std::uint16_t Second)
{
    // The two channels alternate word by word; the last of 20001 words has the even index 20000,
    // so it takes First.
    for (std::size_t i = 0; i < Block.size(); ++i)
        Block[i] = i % 2 == 0 ? First : Second;
}
