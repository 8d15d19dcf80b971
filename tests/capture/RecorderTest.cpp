/*
 * Drives the recorder against a scripted wave-in driver and checks the calls it makes, the message
 * boxes it shows and what it leaves in the global SampleStore. Most tests set the driver's results
 * or block contents, run a whole capture with CaptureBlock and then compare; a few step a
 * TRecordWave by hand to look at the state between calls. A table of failing calls feeds one
 * parameterised test. After each test the fixture checks that no global memory block and no open
 * stream is left.
 */
#include "capture/Vzorky.h"
#include "platform/GlobalMemorySeam.h"
#include "support/BoxRecorder.h"
#include "support/ScriptedDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <ostream>

using Texts = std::vector<std::string>;

class Recorder : public testing::Test
{
protected:
    void SetUp() override
    {
        // SampleStore is global and outlives a test, so it is zeroed here; a word that is still 0
        // afterwards was not written.
        std::memset(SampleStore, 0, sizeof SampleStore);
        // Two different values, so that swapped channels would show in the first two words.
        Driver.FillChannels(0x1234, 0xABCD);
    }
    void TearDown() override
    {
        // Lifted here because the refusal is global state: a test that ends early on a failed
        // ASSERT would otherwise pass it on to the next one.
        SetGlobalAllocRefusal(nullptr);
        // Whatever the path, a capture leaves nothing held behind.
        EXPECT_EQ(GlobalBlocksHeld(), 0);
        EXPECT_EQ(Driver.StreamsOpen, 0);
    }

    ScriptedDriver Driver;
    BoxRecorder Boxes;
};

TEST_F(Recorder, CapturesOneBlockOfStereoPcmFromDeviceZero)
{
    Driver.Block[20000] = 0x4444; // the half frame at the end of the block
    CaptureBlock();

    EXPECT_EQ(Driver.LastDevice, 0u);
    EXPECT_EQ(Driver.LastFormat.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(Driver.LastFormat.nChannels, 2);
    EXPECT_EQ(Driver.LastFormat.nSamplesPerSec, 44100u);
    EXPECT_EQ(Driver.LastFormat.wBitsPerSample, 16);
    // One frame is 2 channels of 16 bits, so 4 bytes, and 44100 frames a second make the 176400
    // bytes below.
    EXPECT_EQ(Driver.LastFormat.nBlockAlign, 4);
    EXPECT_EQ(Driver.LastFormat.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(Driver.LastFormat.cbSize, 0);
    // The whole sequence is compared, so an extra, missing or reordered driver call fails too.
    EXPECT_EQ(Driver.Calls,
              (Texts{"open", "prepare", "add", "start", "stop", "unprepare", "close"}));
    EXPECT_TRUE(Boxes.Texts.empty());

    EXPECT_EQ(SampleStore[0], 0x1234);
    EXPECT_EQ(SampleStore[1], 0xABCD);
    // Word 19999 is the second channel of frame 9999, the last whole frame; word 20000 is the lone
    // first half of the next.
    EXPECT_EQ(SampleStore[19999], 0xABCD);
    EXPECT_EQ(SampleStore[20000], 0x4444);
}

TEST_F(Recorder, NeverWritesBeyondTheBlockAndCopiesTheWholeBuffer)
{
    // The device says it recorded whole frames only; the copy still takes
    // the buffer's full length.
    Driver.BytesRecorded = 40000;
    Driver.Block[20000] = 0x7777;
    // Several captures in a row, so that a copy that moved on with each block would be caught as
    // well.
    for (int i = 0; i < 3; ++i)
        CaptureBlock();
    EXPECT_EQ(SampleStore[20000], 0x7777);
    // A block is 40002 bytes, or 20001 words, so 20000 is the last index that may change.
    for (int w = 20001; w < SampleStoreWords; ++w)
        ASSERT_EQ(SampleStore[w], 0) << "word " << w;
}

TEST_F(Recorder, HalfFrameTheDeviceLeavesUnwrittenReadsZero)
{
    Driver.Block[20000] = 0x5555;
    CaptureBlock();
    ASSERT_EQ(SampleStore[20000], 0x5555);
    // 40000 bytes are 10000 whole frames; word 20000 stays out of what the device delivers.
    Driver.BytesFilled = 40000;
    Driver.Block[20000] = 0x6666;
    CaptureBlock();
    // Zero rules out both the 0x5555 left from the capture before and the 0x6666 that was never
    // delivered.
    EXPECT_EQ(SampleStore[20000], 0);
    EXPECT_EQ(SampleStore[19998], 0x1234);
}

// One row: the driver call that fails, the code it returns, the boxes expected in order, and
// whether the block still reaches SampleStore.
struct FailureCase {
    const char* Name;
    // A pointer to member, so one test body can set the result of whichever call the row names.
    MMRESULT ScriptedDriver::*Call;
    MMRESULT Code;
    Texts Expected;
    bool BlockCopied;
};

// GoogleTest finds this by argument lookup and prints the row's name instead of the raw bytes of
// the struct.
void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.Name;
}

class RecorderFailure : public Recorder, public testing::WithParamInterface<FailureCase>
{
};

TEST_P(RecorderFailure, ReportsTheTextsInOrderAndGoesOn)
{
    const FailureCase& c = GetParam();
    // A marker that differs from the driver's 0x1234, so the first word tells whether the block
    // was copied.
    SampleStore[0] = 0x0101;
    Driver.*c.Call = c.Code;
    auto began = std::chrono::steady_clock::now();
    CaptureBlock();
    auto took = std::chrono::steady_clock::now() - began;

    EXPECT_EQ(Boxes.Texts, c.Expected);
    for (const std::string& caption : Boxes.Captions)
        EXPECT_EQ(caption, "Information");
    // The code must still be there when the capture returns, although unprepare and close follow a
    // failed stop. It is compared as a byte, which every code in the table fits.
    EXPECT_EQ(WaveResult, static_cast<std::uint8_t>(c.Code));
    EXPECT_EQ(SampleStore[0], c.BlockCopied ? 0x1234 : 0x0101);
    // A failed open or start leaves no block to wait for.
    if (!c.BlockCopied) {
        EXPECT_LT(took, std::chrono::milliseconds(BlockTimeoutMs / 2));
    }
}

// The texts depend on the call as well as the code: 5 has a name for prepare but none for open,
// and only open and prepare add the number, as in "..5". Codes without a name give the call's
// general text alone. Stop has no general text, so its unlisted code shows nothing; its rows are
// also the only ones where the block is copied, since it has arrived by then.
const FailureCase FailureCases[] = {
    {"OpenBadDevice",
     &ScriptedDriver::OpenResult,
     2,
     {"Chyba pri otevreni vstupniho kanalu", "MMSYSERR_BADDEVICEID..2"},
     false},
    {"OpenAllocated",
     &ScriptedDriver::OpenResult,
     4,
     {"Chyba pri otevreni vstupniho kanalu", "MMSYSERR_ALLOCATED..4"},
     false},
    {"OpenNoDriver",
     &ScriptedDriver::OpenResult,
     6,
     {"Chyba pri otevreni vstupniho kanalu", "MMSYSERR_NODRIVER..6"},
     false},
    {"OpenNoMem",
     &ScriptedDriver::OpenResult,
     7,
     {"Chyba pri otevreni vstupniho kanalu", "MMSYSERR_NOMEM..7"},
     false},
    {"OpenBadFormat",
     &ScriptedDriver::OpenResult,
     32,
     {"Chyba pri otevreni vstupniho kanalu", "WAVERR_BADFORMAT..32"},
     false},
    {"OpenUnlisted",
     &ScriptedDriver::OpenResult,
     1,
     {"Chyba pri otevreni vstupniho kanalu"},
     false},
    {"OpenUnlistedFive",
     &ScriptedDriver::OpenResult,
     5,
     {"Chyba pri otevreni vstupniho kanalu"},
     false},
    {"PrepareInvalHandle",
     &ScriptedDriver::PrepareResult,
     5,
     {"Chyba pri priprave Header", "MMSYSERR_INVALHANDLE..5"},
     false},
    {"PrepareNoDriver",
     &ScriptedDriver::PrepareResult,
     6,
     {"Chyba pri priprave Header", "MMSYSERR_NODRIVER..6"},
     false},
    {"PrepareNoMem",
     &ScriptedDriver::PrepareResult,
     7,
     {"Chyba pri priprave Header", "MMSYSERR_NOMEM..7"},
     false},
    {"PrepareUnlisted", &ScriptedDriver::PrepareResult, 2, {"Chyba pri priprave Header"}, false},
    {"AddInvalHandle",
     &ScriptedDriver::AddBufferResult,
     5,
     {"Chyba WaveInAddBuffer", "MMSYSERR_INVALHANDLE"},
     false},
    {"AddNoDriver",
     &ScriptedDriver::AddBufferResult,
     6,
     {"Chyba WaveInAddBuffer", "MMSYSERR_NODRIVER"},
     false},
    {"AddNoMem",
     &ScriptedDriver::AddBufferResult,
     7,
     {"Chyba WaveInAddBuffer", "MMSYSERR_NOMEM"},
     false},
    {"AddUnlisted", &ScriptedDriver::AddBufferResult, 33, {"Chyba WaveInAddBuffer"}, false},
    {"StartInvalHandle",
     &ScriptedDriver::StartResult,
     5,
     {"Chyba WaveInStart", "MMSYSERR_INVALHANDLE"},
     false},
    {"StartNoDriver",
     &ScriptedDriver::StartResult,
     6,
     {"Chyba WaveInStart", "MMSYSERR_NODRIVER"},
     false},
    {"StartNoMem", &ScriptedDriver::StartResult, 7, {"Chyba WaveInStart", "MMSYSERR_NOMEM"}, false},
    {"StartUnlisted", &ScriptedDriver::StartResult, 1, {"Chyba WaveInStart"}, false},
    {"StopInvalHandle", &ScriptedDriver::StopResult, 5, {"MMSYSERR_INVALHANDLE"}, true},
    {"StopNoDriver", &ScriptedDriver::StopResult, 6, {"MMSYSERR_NODRIVER"}, true},
    {"StopNoMem", &ScriptedDriver::StopResult, 7, {"MMSYSERR_NOMEM"}, true},
    {"StopUnlisted", &ScriptedDriver::StopResult, 1, {}, true},
};

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(EveryRow, RecorderFailure, testing::ValuesIn(FailureCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Recorder, FailedStopStillClosesTheDevice)
{
    Driver.StopResult = 6;
    CaptureBlock();
    EXPECT_EQ(Driver.Calls,
              (Texts{"open", "prepare", "add", "start", "stop", "unprepare", "close"}));
}

// A device given up on does not close; its handle stays valid (and, in a
// sanitizer build, is not reported lost), and a later close still works.
TEST_F(Recorder, HandleOfADeviceThatDidNotCloseStaysValid)
{
    Driver.CloseResult = MMSYSERR_NODRIVER;
    CaptureBlock();
    EXPECT_EQ(Driver.StreamsOpen, 1);

    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    HWAVEIN second = nullptr;
    ASSERT_EQ(waveInOpen(&second, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(second), MMSYSERR_NODRIVER);
    Driver.CloseResult = MMSYSERR_NOERROR;
    // The same handle is closed a second time, which works only if the failed close left it valid.
    EXPECT_EQ(waveInClose(second), MMSYSERR_NOERROR);
    EXPECT_EQ(Driver.StreamsOpen, 1) << "only the recorder's device is left";
    Driver.StreamsOpen = 0; // the recorder's device is held for good
}

TEST_F(Recorder, FailedOpenLeavesNothingToStartOrStop)
{
    Driver.OpenResult = 2;
    TRecordWave* recorder = TRecordWave::Create();
    recorder->OpenInput();
    EXPECT_EQ(recorder->InputOpen, 0);
    recorder->StartInput();
    recorder->StopInput();
    // Start and stop on a recorder that is not open must not reach the driver.
    EXPECT_EQ(Driver.Calls, (Texts{"open"}));
    delete recorder;
}

TEST_F(Recorder, SecondOpenOfAnOpenRecorderDoesNothing)
{
    TRecordWave* recorder = TRecordWave::Create();
    recorder->OpenInput();
    ASSERT_EQ(recorder->InputOpen, 0xFFFF);
    WAVEHDR* header = recorder->Header;
    recorder->OpenInput();
    EXPECT_EQ(Driver.Count("open"), 1);
    EXPECT_EQ(Driver.Count("prepare"), 1);
    EXPECT_EQ(recorder->Header, header);
    // The two blocks are the header and the sample data; a second open that allocated again would
    // raise the count.
    EXPECT_EQ(GlobalBlocksHeld(), 2);
    // Deleted without StopInput: the destructor has to close the device and free both blocks, or
    // TearDown fails.
    delete recorder;
}

TEST_F(Recorder, HeaderAsTheRecorderQueuesIt)
{
    TRecordWave* recorder = TRecordWave::Create();
    recorder->OpenInput();
    ASSERT_NE(recorder->Header, nullptr);
    EXPECT_EQ(recorder->Header->lpData, recorder->DataBlock);
    EXPECT_EQ(recorder->Header->dwBufferLength, 40002u);
    EXPECT_EQ(recorder->Header->dwLoops, 0u);
    // OpenInput alone already queues the buffer, before any start. The mask leaves other flags out
    // of the comparison.
    EXPECT_EQ(recorder->Header->dwFlags & (WHDR_PREPARED | WHDR_INQUEUE),
              WHDR_PREPARED | WHDR_INQUEUE);
    // At least, not exactly: GlobalSize may report more than was asked for.
    EXPECT_GE(GlobalSize(recorder->DataHandle), 40002u);
    delete recorder;
}

TEST_F(Recorder, HeaderBlockNotHadIsReportedAndReleased)
{
    // Refuses by size, so only the header's allocation fails and the data block is still granted.
    SetGlobalAllocRefusal([](SIZE_T bytes) { return bytes == sizeof(WAVEHDR); });
    SampleStore[0] = 0x0101;
    CaptureBlock();
    EXPECT_EQ(Boxes.Texts, (Texts{"WaveErr_Memory"}));
    EXPECT_EQ(SampleStore[0], 0x0101);
    // The device is already open when the header is refused, so it has to be closed again.
    EXPECT_EQ(Driver.Count("close"), 1);
}

TEST_F(Recorder, StalledDeviceEndsTheWaitKeepsTheLastBlockAndSaysSo)
{
    CaptureBlock();
    ASSERT_EQ(SampleStore[0], 0x1234);
    Driver.Stall = true;
    // New contents, so that a copy made in spite of the stall would replace 0x1234.
    Driver.FillChannels(0x2222, 0x3333);
    auto began = std::chrono::steady_clock::now();
    CaptureBlock();
    auto took = std::chrono::steady_clock::now() - began;

    EXPECT_GE(took, std::chrono::milliseconds(BlockTimeoutMs));
    EXPECT_LT(took, std::chrono::milliseconds(3 * BlockTimeoutMs));
    EXPECT_EQ(Boxes.Texts, (Texts{"Vstupni kanal nedodal data"}));
    EXPECT_EQ(SampleStore[0], 0x1234);
    // An ordinary capture makes no reset, so this one belongs to the stalled capture; the two
    // closes are one for each capture.
    EXPECT_EQ(Driver.Count("reset"), 1);
    EXPECT_EQ(Driver.Count("close"), 2);
}

TEST_F(Recorder, DataBlockNotHadEndsTheProgramWithCodeOne)
{
    // The statement runs in a child process, so the exit, the watcher and the refusal do not touch
    // the other tests.
    EXPECT_EXIT(
        {
            SetMessageBoxWatcher([](const std::string& Text, const std::string&) {
                // The parent sees only the child's exit code and stderr, so the box texts are
                // written there, bracketed to show their order and limits to the pattern below.
                std::cerr << "[" << Text << "]";
                return true;
            });
            SetGlobalAllocRefusal([](SIZE_T bytes) { return bytes == BlockBytes; });
            CaptureBlock();
        },
        testing::ExitedWithCode(1), "\\[Nedostatek pameti\\]\\[MyRecordy = nil\\]");
}
