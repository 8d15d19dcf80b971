// The recorder through PortAudio and a real PulseAudio server.
#include "capture/Vzorky.h"
#include "measure/MeasureVariables.h"
#include "platform/GlobalMemorySeam.h"
#include "support/BoxRecorder.h"
#include "support/PulseServer.h"
#include "support/WindowFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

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

    PulseServer Server;
    BoxRecorder Boxes;
};

TEST_F(RealAudio, BlocksArriveBitExactAndAreMeasured)
{
    StartServer();
    MainWindow();
    CalibrationFactor = 1.0;
    for (int block = 0; block < 3; ++block) {
        CaptureBlock();
        ASSERT_TRUE(Boxes.Texts.empty()) << Boxes.Texts.front();
        ASSERT_TRUE(HoldsRamps()) << "block " << block;

        Form1->MeasureAmplitude();
        long double sum = 0;
        for (int f = 0; f <= 10000; ++f) {
            long double v = static_cast<std::int16_t>(FirstOf(SampleStore[0] + f));
            sum += v * v;
        }
        EXPECT_DOUBLE_EQ(Reading, static_cast<double>(std::sqrt(sum / 20001) * 0.1217268L));
    }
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
    EXPECT_TRUE(HoldsRamps());
}

TEST_F(RealAudio, ServerKilledInTheMiddleOfABlockEndsTheWait)
{
    StartServer();
    CaptureBlock();
    ASSERT_TRUE(HoldsRamps());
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
        EXPECT_TRUE(HoldsRamps());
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
