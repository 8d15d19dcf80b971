// The recorder through a real sound server: PulseAudio or PipeWire.
#include "capture/Vzorky.h"
#include "measure/MeasureVariables.h"
#include "platform/GlobalMemorySeam.h"
#include "support/BlockInDrain.h"
#include "support/BoxRecorder.h"
#include "support/PulseServer.h"
#include "support/WindowFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include <unistd.h>

namespace
{

using Texts = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// The feeder's ramps: the first channel counts frames, the second runs three
// times as fast from another start, so a swap or a shift shows at once.
std::uint16_t FirstOf(std::uint64_t Frame)
{
    return static_cast<std::uint16_t>(Frame);
}
std::uint16_t SecondOf(std::uint64_t Frame)
{
    return static_cast<std::uint16_t>(3 * Frame + 12345);
}

// Checks that SampleStore holds consecutive frames of the ramps, the half
// frame included, and returns the first frame's number modulo 2^16.
::testing::AssertionResult HoldsRamps()
{
    const std::uint16_t start = SampleStore[0];
    for (int f = 0; f < 10000; ++f) {
        if (SampleStore[2 * f] != FirstOf(start + f) ||
            SampleStore[2 * f + 1] != SecondOf(start + f))
            return ::testing::AssertionFailure()
                   << "frame " << f << " differs: " << SampleStore[2 * f] << ", "
                   << SampleStore[2 * f + 1];
    }
    if (SampleStore[20000] != FirstOf(start + 10000))
        return ::testing::AssertionFailure() << "half frame differs";
    for (int w = 20001; w < SampleStoreWords; ++w)
        if (SampleStore[w] != 0)
            return ::testing::AssertionFailure() << "word " << w << " written";
    return ::testing::AssertionSuccess();
}

class RealAudio : public testing::Test
{
protected:
    void SetUp() override { std::memset(SampleStore, 0, sizeof SampleStore); }
    void TearDown() override { EXPECT_EQ(GlobalBlocksHeld(), 0); }

    void StartServer()
    {
        ASSERT_TRUE(Server.Start()) << "the private audio server did not start";
        Server.Feed({"ramps"});
        // Let the source run for a moment before the first block.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    // The block in SampleStore is what the server delivered: a run of what
    // its own recorder (the drain) received, the half frame included; on
    // PulseAudio, whose FIFO source passes the feed on as it is, also the
    // fed ramps. PipeWire's FIFO source now and then plays a piece of
    // silence and skips ahead when the feed is late for a graph cycle; its
    // own recorder gets the same, so there the block is held against that.
    // When PipeWire's graph runs a cycle late, one of its recorders may
    // lose that cycle while the other keeps it (the server logs "client too
    // slow" for both): there a block that is the drain's run but for one
    // such cycle is taken too, and Skipped says how many frames it lacks.
    // Frame: where the block begins in the drain's data.
    ::testing::AssertionResult ArrivedWhole(std::int64_t* Frame = nullptr)
    {
        Skipped = 0;
        if (Server.Kind == SoundServer::PulseAudio)
            if (auto ramps = HoldsRamps(); !ramps)
                return ramps;
        const std::string_view block(reinterpret_cast<const char*>(SampleStore), BlockBytes);
        // The drain writes what it gets a moment after the block has ended.
        // The ramps repeat every 65536 frames, so only a match near the end
        // of what it has written so far is the block.
        constexpr std::int64_t Recent = 3 * 10001;
        for (int attempt = 0; attempt < 40; ++attempt) {
            if (const auto place = PlaceInDrain(block, Server.Drained(), Recent,
                                                Server.Kind == SoundServer::PipeWire)) {
                if (Frame != nullptr)
                    *Frame = place->Start;
                Skipped = place->Skipped;
                if (Skipped != 0)
                    std::cout << "the server's graph ran a cycle late: " << std::abs(Skipped)
                              << " frames went to " << (Skipped > 0 ? "the drain" : "the block")
                              << " only\n";
                return ::testing::AssertionSuccess();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const auto ramps = HoldsRamps();
        return ::testing::AssertionFailure()
               << "the block is not what the server delivered: "
               << WhereItDeparts(block, Server.Drained())
               << "; against the fed ramps: " << (ramps ? "as fed" : ramps.message())
               << "; the server's last words:\n"
               << Server.LogTail(30);
    }

    PulseServer Server;
    BoxRecorder Boxes;
    // Frames the last block lacks after a late graph cycle (see ArrivedWhole).
    std::int64_t Skipped = 0;
};

// Frames from one block's first frame to the next one's, on the ramps.
int FramesBetween(std::uint16_t Before, std::uint16_t After)
{
    return static_cast<std::uint16_t>(After - Before);
}

TEST_F(RealAudio, BlocksFollowEachOtherWithoutGapOrOverlap)
{
    StartServer();
    CaptureBlock();
    ASSERT_TRUE(Boxes.Texts.empty()) << Boxes.Texts.front();
    std::int64_t at = 0;
    ASSERT_TRUE(ArrivedWhole(&at));
    for (int block = 1; block < 12; ++block) {
        const std::int64_t before = at;
        const std::int64_t skippedBefore = Skipped;
        CaptureBlock();
        ASSERT_TRUE(Boxes.Texts.empty()) << Boxes.Texts.front();
        ASSERT_TRUE(ArrivedWhole(&at)) << "block " << block;
        // 10000 whole frames and the first half of one more; the next block
        // begins with the frame after that. (The ramps repeat every 65536
        // frames, so positions count modulo that.) Frames that the server
        // gave the drain only are counted in the drain's positions too.
        EXPECT_EQ(FramesBetween(std::uint16_t(before), std::uint16_t(at)), 10001 + skippedBefore)
            << "block " << block;
    }
}

TEST_F(RealAudio, AfterAPauseTheBlockBeginsWithWhatArrivesAfterItsStart)
{
    StartServer();
    CaptureBlock();
    std::int64_t before = 0, after = 0;
    ASSERT_TRUE(ArrivedWhole(&before));
    const std::int64_t skippedBefore = Skipped;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    CaptureBlock();
    ASSERT_TRUE(Boxes.Texts.empty()) << Boxes.Texts.front();
    ASSERT_TRUE(ArrivedWhole(&after));
    // Nothing from the pause: the block begins about 500 ms of frames on.
    // The first piece that arrives after the start may hold frames the
    // source took up to a fragment and a graph cycle earlier (PipeWire once
    // gave 483 ms here), hence the 50 ms below the pause.
    const int skipped =
        FramesBetween(std::uint16_t(before), std::uint16_t(after)) - 10001 - skippedBefore;
    EXPECT_GE(skipped, 22050 - 2205);
    EXPECT_LT(skipped, 44100);
}

TEST_F(RealAudio, ASourceSlowToDeliverItsFirstDataIsNotTakenAsStalled)
{
    if (Server.Kind == SoundServer::PipeWire)
        GTEST_SKIP() << "PipeWire fills a FIFO source that has no writer with silence at once";
    ASSERT_TRUE(Server.Start()) << "the private audio server did not start";
    // The first data comes 0.8 s after the stream is set up, the block's
    // end 0.23 s later: beyond the block's bound counted from the start.
    std::thread late([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        Server.Feed({"ramps"});
    });
    CaptureBlock();
    late.join();
    EXPECT_TRUE(Boxes.Texts.empty()) << Boxes.Texts.front();
    EXPECT_TRUE(ArrivedWhole());
}

// With no server to answer, PortAudio records through ALSA: here ALSA's
// default device reads a file of ramps (it has no clock and begins the file
// afresh at every open).
TEST_F(RealAudio, WithNoServerTheBlockComesThroughAlsa)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("talvek-alsa-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    {
        std::ofstream ramps(folder / "ramps.raw", std::ios::binary);
        for (std::uint64_t frame = 0; frame < 20000; ++frame) {
            const std::uint16_t words[2] = {FirstOf(frame + 100), SecondOf(frame + 100)};
            ramps.write(reinterpret_cast<const char*>(words), sizeof words);
        }
        std::ofstream(folder / "asound.conf")
            << "pcm.null { type null }\n"
            << "pcm.!default { type file slave.pcm null file \"/dev/null\" infile \""
            << (folder / "ramps.raw").string() << "\" format raw }\n";
    }
    setenv("ALSA_CONFIG_PATH", (folder / "asound.conf").c_str(), 1);
    CaptureBlock();
    unsetenv("ALSA_CONFIG_PATH");
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(Boxes.Texts.empty()) << Boxes.Texts.front() << " " << Boxes.Texts.back();
    EXPECT_EQ(SampleStore[0], FirstOf(100));
    EXPECT_TRUE(HoldsRamps());
}

TEST_F(RealAudio, ServerRestartedWhileTheStreamIsKeptIsRecordedAgain)
{
    StartServer();
    CaptureBlock();
    ASSERT_TRUE(ArrivedWhole());
    Server.Kill();
    StartServer();
    bool recorded = false;
    for (int cycle = 0; cycle < 5 && !recorded; ++cycle) {
        Boxes.Texts.clear();
        CaptureBlock();
        recorded = Boxes.Texts.empty() && ArrivedWhole();
    }
    EXPECT_TRUE(recorded);
}

// What the program holds: threads, descriptors and its record streams on
// the server.
struct Held {
    int Threads = 0;
    int Descriptors = 0;
    int Streams = 0;
    bool operator==(const Held&) const = default;
};

int EntriesOf(const char* Folder)
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Folder))
        ++count;
    return count;
}

std::ostream& operator<<(std::ostream& Out, const Held& H)
{
    return Out << H.Threads << " threads, " << H.Descriptors << " descriptors, " << H.Streams
               << " streams";
}

enum class HangWhen { BeforeTheFirstBlock, InTheMiddleOfABlock, BetweenBlocks };

// A server that stops (SIGSTOP) and goes on (SIGCONT) while the recorder
// records.
class ServerStops : public RealAudio
{
protected:
    Held HeldNow() const
    {
        return {EntriesOf("/proc/self/task"), EntriesOf("/proc/self/fd"),
                Server.RecordStreamsOf(getpid())};
    }

    // The thread of a bounded server call hands its result back and then
    // ends; on a busy machine it may still be listed a moment later. So a
    // reading counts once the next one, 100 ms on, agrees with it.
    Held HeldOnceSettled() const
    {
        Held last = HeldNow();
        for (int wait = 0; wait < 20; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const Held now = HeldNow();
            if (now == last)
                break;
            last = now;
        }
        return last;
    }

    // What is held once the threads of calls that came back late have
    // undone them and ended, within 2 s.
    Held HeldAgainAs(const Held& Before) const
    {
        Held now = HeldNow();
        for (int wait = 0; wait < 20 && !(now == Before); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            now = HeldNow();
        }
        return now;
    }

    // Records blocks until one comes whole; false when none has within 5 s
    // (a box takes a user a while; here the next cycle follows 50 ms later).
    bool RecordsAgain()
    {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < deadline) {
            Boxes.Texts.clear();
            CaptureBlock();
            if (Boxes.Texts.empty() && ArrivedWhole())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Stops the server for 3 s, in the phase the test names, while the
    // recorder goes on recording: no cycle may take longer than a block's
    // bound and a server call's, and each says why it brought nothing.
    void HangForThreeSeconds(HangWhen When)
    {
        using namespace std::chrono_literals;
        const auto hungUntil = Clock::now() + 3s;
        std::thread hanger;
        if (When == HangWhen::InTheMiddleOfABlock)
            hanger = std::thread([this] {
                std::this_thread::sleep_for(100ms);
                Server.Hang();
            });
        else
            Server.Hang();
        // Data that arrived before the stop may still complete a block;
        // once one has not come, none may.
        int failed = 0;
        while (Clock::now() < hungUntil) {
            Boxes.Texts.clear();
            const auto began = Clock::now();
            CaptureBlock();
            EXPECT_LT(Clock::now() - began, std::chrono::milliseconds(BlockTimeoutMs + 600));
            if (!Boxes.Texts.empty())
                ++failed;
            else
                EXPECT_EQ(failed, 0) << "a block came from a stopped server";
            if (hanger.joinable())
                hanger.join();
        }
        EXPECT_GE(failed, 2);
        Server.Resume();
    }
};

class HungServer : public ServerStops, public testing::WithParamInterface<HangWhen>
{
};

TEST_P(HungServer, NeverHoldsTheRecorderAndLeavesNothingBehind)
{
    StartServer();
    if (GetParam() == HangWhen::BeforeTheFirstBlock) {
        HangForThreeSeconds(GetParam());
        ASSERT_TRUE(RecordsAgain());
        // Nothing is left of the connections given up on: one stream.
        EXPECT_EQ(Server.RecordStreamsOf(getpid()), 1);
        return;
    }
    CaptureBlock();
    ASSERT_TRUE(ArrivedWhole());
    const Held before = HeldOnceSettled();
    for (int stop = 0; stop < 3; ++stop) {
        SCOPED_TRACE("stop " + std::to_string(stop + 1));
        HangForThreeSeconds(GetParam());
        ASSERT_TRUE(RecordsAgain());
    }
    EXPECT_EQ(HeldAgainAs(before), before);
}

// Longer than libpulse waits for any answer (30 s): the server stays one
// that hangs, never one that is missing, and is asked by one connection at
// most; once it goes on, it is recorded from again.
class LongHungServer : public ServerStops, public testing::WithParamInterface<HangWhen>
{
};

TEST_P(LongHungServer, StaysHungAndIsAskedByOneConnectionAtMost)
{
    StartServer();
    if (GetParam() == HangWhen::BetweenBlocks) {
        CaptureBlock();
        ASSERT_TRUE(ArrivedWhole());
    }
    const Held before = HeldOnceSettled();
    Server.Hang();
    // Two of libpulse's timeouts; TALVEK_HANG_SECONDS asks for a longer stop.
    const char* asked = std::getenv("TALVEK_HANG_SECONDS");
    const auto hungUntil = Clock::now() + std::chrono::seconds(asked ? std::atoi(asked) : 65);
    int cycles = 0, mostPending = 0;
    while (Clock::now() < hungUntil) {
        Boxes.Texts.clear();
        const auto began = Clock::now();
        CaptureBlock();
        EXPECT_LT(Clock::now() - began, std::chrono::milliseconds(BlockTimeoutMs + 600));
        // What a hung server gives: a block that does not come, or a
        // connection that is not answered; never the missing device of a
        // fallback that found no server.
        const Texts hung =
            GetParam() == HangWhen::BetweenBlocks
                ? Texts{"Vstupni kanal nedodal data"}
                : Texts{"Chyba pri otevreni vstupniho kanalu", "MMSYSERR_NODRIVER..6"};
        EXPECT_EQ(Boxes.Texts, hung) << "cycle " << cycles;
        const int pending = Server.PendingConnections();
        EXPECT_GE(pending, 0) << "the server's socket is not listed as listening";
        mostPending = std::max(mostPending, pending);
        ++cycles;
    }
    EXPECT_LE(mostPending, 1);
    Server.Resume();
    EXPECT_TRUE(RecordsAgain());
    if (GetParam() == HangWhen::BetweenBlocks) {
        EXPECT_EQ(HeldAgainAs(before), before);
    }
    EXPECT_EQ(Server.RecordStreamsOf(getpid()), 1);
}

INSTANTIATE_TEST_SUITE_P(BeforeAndWhileRecording, LongHungServer,
                         testing::Values(HangWhen::BeforeTheFirstBlock, HangWhen::BetweenBlocks),
                         [](const testing::TestParamInfo<HangWhen>& Info) {
                             return Info.param == HangWhen::BeforeTheFirstBlock
                                        ? "BeforeTheFirstBlock"
                                        : "BetweenBlocks";
                         });

// Where the program finds no server of its own, PortAudio records through
// ALSA; here ALSA's default device is a client of the stopped server
// (ALSA's pulse plugin), which holds PortAudio's start-up and calls.
TEST_F(ServerStops, ThroughAlsaNeverHoldsTheRecorderAndLeavesNothingBehind)
{
    if (Server.Kind == SoundServer::PipeWire)
        GTEST_SKIP() << "PortAudio 19.6 cannot close a callback stream whose start timed "
                        "out (the abort inside Pa_CloseStream joins a thread the start has "
                        "joined already, fails, and the close is skipped); through "
                        "pipewire-pulse a stop often falls into a start, and the stream, its "
                        "ALSA device and the server's record stream then stay open";
    StartServer();
    const std::string server = std::getenv("PULSE_SERVER");
    const std::filesystem::path config = std::filesystem::temp_directory_path() /
                                         ("talvek-alsa-" + std::to_string(getpid()) + ".conf");
    std::ofstream(config) << "pcm.!default { type pulse server \"" << server
                          << "\" device testsrc }\n";
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    setenv("PULSE_SERVER", "unix:/nonexistent/talvek", 1);

    CaptureBlock();
    ASSERT_TRUE(Boxes.Texts.empty()) << Boxes.Texts.front();
    EXPECT_TRUE(ArrivedWhole());
    const Held before = HeldOnceSettled();
    for (HangWhen when : {HangWhen::BetweenBlocks, HangWhen::InTheMiddleOfABlock}) {
        HangForThreeSeconds(when);
        EXPECT_TRUE(RecordsAgain());
    }
    EXPECT_EQ(HeldAgainAs(before), before);

    unsetenv("ALSA_CONFIG_PATH");
    setenv("PULSE_SERVER", server.c_str(), 1);
    std::filesystem::remove(config);
}

INSTANTIATE_TEST_SUITE_P(EveryPhase, HungServer,
                         testing::Values(HangWhen::BeforeTheFirstBlock,
                                         HangWhen::InTheMiddleOfABlock, HangWhen::BetweenBlocks),
                         [](const testing::TestParamInfo<HangWhen>& Info) {
                             switch (Info.param) {
                             case HangWhen::BeforeTheFirstBlock:
                                 return "BeforeTheFirstBlock";
                             case HangWhen::InTheMiddleOfABlock:
                                 return "InTheMiddleOfABlock";
                             default:
                                 return "BetweenBlocks";
                             }
                         });

TEST_F(RealAudio, BlocksArriveBitExactAndAreMeasured)
{
    StartServer();
    MainWindow();
    CalibrationFactor = 1.0;
    // Samples that were resampled or converted on the way would never read
    // as the fed ramps; a glitch of the source spoils one block at most.
    int asFed = 0;
    for (int block = 0; block < 3; ++block) {
        CaptureBlock();
        ASSERT_TRUE(Boxes.Texts.empty()) << Boxes.Texts.front();
        ASSERT_TRUE(ArrivedWhole()) << "block " << block;
        asFed += HoldsRamps();

        Form1->MeasureAmplitude();
        long double sum = 0;
        for (int f = 0; f <= 10000; ++f) {
            long double v = static_cast<std::int16_t>(SampleStore[2 * f]);
            sum += v * v;
        }
        EXPECT_DOUBLE_EQ(Reading, static_cast<double>(std::sqrt(sum / 20001) * 0.1217268L));
    }
    EXPECT_GE(asFed, 2);
}

TEST_F(RealAudio, NoServerGivesTheOpenErrorWithoutHanging)
{
    SampleStore[0] = 0x0101;
    auto began = Clock::now();
    CaptureBlock();
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(5));
    ASSERT_EQ(Boxes.Texts.size(), 2u);
    EXPECT_EQ(Boxes.Texts[0], "Chyba pri otevreni vstupniho kanalu");
    EXPECT_TRUE(Boxes.Texts[1] == "MMSYSERR_BADDEVICEID..2" ||
                Boxes.Texts[1] == "MMSYSERR_NODRIVER..6")
        << Boxes.Texts[1];
    EXPECT_EQ(SampleStore[0], 0x0101);
}

TEST_F(RealAudio, ServerStartedAfterTheProgramIsUsedFromTheNextBlock)
{
    CaptureBlock();
    ASSERT_FALSE(Boxes.Texts.empty());
    Boxes.Texts.clear();
    StartServer();
    CaptureBlock();
    EXPECT_TRUE(Boxes.Texts.empty()) << Boxes.Texts.front();
    EXPECT_TRUE(ArrivedWhole());
}

TEST_F(RealAudio, ServerKilledInTheMiddleOfABlockEndsTheWait)
{
    StartServer();
    CaptureBlock();
    ASSERT_TRUE(ArrivedWhole());
    const std::uint16_t before = SampleStore[0];

    std::thread killer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Server.Kill();
    });
    auto began = Clock::now();
    CaptureBlock();
    auto took = Clock::now() - began;
    killer.join();
    EXPECT_LT(took, std::chrono::milliseconds(BlockTimeoutMs + 1500));

    // Either the block came whole before the server went, or it is reported
    // and the last complete block stays.
    if (Boxes.Texts.empty()) {
        EXPECT_TRUE(ArrivedWhole());
    } else {
        EXPECT_EQ(SampleStore[0], before);
    }

    // With the server gone, the next block is refused at once.
    Boxes.Texts.clear();
    began = Clock::now();
    CaptureBlock();
    EXPECT_LT(Clock::now() - began, std::chrono::milliseconds(BlockTimeoutMs + 1500));
    ASSERT_FALSE(Boxes.Texts.empty());
}

} // namespace

namespace
{

TEST_F(RealAudio, FiftyHertzShowsInAFrequencyMode)
{
    ASSERT_TRUE(Server.Start()) << "the private audio server did not start";
    Server.Feed({"sine", "50", "6000"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    MainWindow().rukovvoltmetrsnulouvlevoadigitlnmifrekvence1Click(nullptr);
    for (int cycle = 0; cycle < 3; ++cycle) {
        Form1->Panel9->SetCaption("");
        bool done = true;
        Form1->MyIdleEvent(Application, done);
        ASSERT_TRUE(Boxes.Texts.empty()) << Boxes.Texts.front();
        EXPECT_EQ(Form1->Panel9->Caption(), "  50Hz") << "cycle " << cycle;
    }
}

} // namespace
