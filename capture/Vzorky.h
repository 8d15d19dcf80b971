// Signal capture: records one block from wave-input device 0 into SampleStore.
#pragma once

#include "platform/GlobalMemory.h"
#include "platform/MMSystem.h"

#include <chrono>
#include <cstdint>
#include <string>

inline constexpr int SampleStoreWords = 40002; // twice the words of one block
inline constexpr DWORD BlockBytes = 40002;     // 10000 stereo frames and one half frame
inline constexpr int BlockTimeoutMs = 1000;    // a block takes 227 ms; a device that has
                                               // not filled it by then has stalled

// Raw 16-bit words of the last block in words 0-20000; words 20001-40001 stay zero.
extern std::uint16_t SampleStore[SampleStoreWords];
// Low 8 bits of the result of the last wave-input call that was tested.
extern std::uint8_t WaveResult;

// How the last capture ended: with its block, with a device that stopped
// delivering, or with a device that could not be opened or started.
enum TCaptureOutcome { BlockCaptured, DeviceStalled, DeviceFailed };
extern TCaptureOutcome CaptureOutcome;
// When it ended: the block was done, the wait gave up, or the device failed.
extern std::chrono::system_clock::time_point CaptureTime;

// Records one block: opened, queued, started, stopped and closed within one capture.
class TRecordWave
{
public:
    // A recorder holding its locked data block, or nullptr when the block
    // cannot be had (the user has been told).
    static TRecordWave* Create();
    // Releases the device and both memory blocks where they are still held.
    ~TRecordWave();
    TRecordWave(const TRecordWave&) = delete;
    TRecordWave& operator=(const TRecordWave&) = delete;

    void OpenInput();
    void StartInput();
    void StopInput();

    WAVEFORMATEX WaveFormat{};
    HGLOBAL DataHandle = nullptr;
    LPVOID DataBlock = nullptr;
    HWAVEIN WaveIn = nullptr;
    HGLOBAL HeaderHandle = nullptr;
    WAVEHDR* Header = nullptr;
    std::uint16_t InputOpen = 0; // 0 clear, 0xFFFF set

private:
    TRecordWave();
};

// Shows one text in a modal information box.
void InfoBox(const std::string& Text);

// Records one block into SampleStore. Returns after the block, after a
// failure has been reported, or once the device has stalled for
// BlockTimeoutMs; SampleStore then keeps the last complete block.
void CaptureBlock();
