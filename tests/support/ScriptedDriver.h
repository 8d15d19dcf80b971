// A wave-input driver that plays a script: chosen result codes per call, a
// chosen block, a chosen byte count, or a device that never finishes.
#pragma once

#include "platform/WaveInDriver.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ScriptedDriver : public WaveInDriver
{
public:
    ScriptedDriver();
    ~ScriptedDriver() override;

    MMRESULT Open(UINT DeviceId, const WAVEFORMATEX& Format,
                  std::unique_ptr<WaveInStream>& Stream) override;

    // Result codes returned by the device calls.
    MMRESULT OpenResult = MMSYSERR_NOERROR;
    MMRESULT PrepareResult = MMSYSERR_NOERROR;
    MMRESULT AddBufferResult = MMSYSERR_NOERROR;
    MMRESULT StartResult = MMSYSERR_NOERROR;
    MMRESULT StopResult = MMSYSERR_NOERROR;
    MMRESULT CloseResult = MMSYSERR_NOERROR;

    // What the device writes on start: the first BytesFilled bytes of Block,
    // then it reports BytesRecorded and marks the buffer done, unless Stall.
    std::vector<std::uint16_t> Block;
    std::uint32_t BytesFilled = 40002;
    std::uint32_t BytesRecorded = 40002;
    bool Stall = false;
    // Whether the block is marked as continuing the one before it.
    bool Follows = false;
    // Runs on start, before the device writes.
    std::function<void()> OnStart;

    // What happened, in order: "open", "prepare", "add", "start", "stop",
    // "reset", "unprepare", "close".
    std::vector<std::string> Calls;
    int StreamsOpen = 0;
    WAVEFORMATEX LastFormat{};
    UINT LastDevice = 99;

    int Count(const std::string& Call) const;
    // Fills Block's first channel with one value and the second with another.
    void FillChannels(std::uint16_t First, std::uint16_t Second);
};
