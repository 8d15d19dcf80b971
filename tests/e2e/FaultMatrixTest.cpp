// Faults of the sound system while the real program runs: it must never
// hang, never crash, say what is wrong, and measure again once the fault is
// gone, without being restarted.
#include "e2e/RealMeter.h"

#include <thread>

namespace
{

using namespace std::chrono_literals;

TEST_F(RealMeter, NoServerAtStartGivesTheTwoBoxesAndTheWindowStillCloses)
{
    ExpectNoServerBoxesThenClose(5000ms, CloseBound);
}

TEST_F(RealMeter, ServerStartedAfterTheProgramIsMeasured)
{
    StartMeter();
    ASSERT_FALSE(AwaitBoxText(5000ms).empty());
    ASSERT_TRUE(StartAudio(700));
    EXPECT_TRUE(AnswerBoxesUntilNeedle(Range100Target(700), 15s));
    EXPECT_EQ(CloseMeter(CloseBound), 0);
}

TEST_F(RealMeter, ServerKilledWhileMeasuringThenStartedAgain)
{
    ASSERT_TRUE(StartAudio(581));
    StartMeter();
    ASSERT_FALSE(AwaitNeedle(Range100Target(581)).isNull());
    // The program is inside a block nearly all the time.
    Audio.Kill();
    EXPECT_FALSE(AwaitBoxText(5000ms).empty()) << "the fault was not reported";
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(StartAudio(900));
    EXPECT_TRUE(AnswerBoxesUntilNeedle(Range100Target(900), 20s));
    EXPECT_EQ(CloseMeter(CloseBound), 0);
}

TEST_F(RealMeter, ServerRestartedAtOnce)
{
    ASSERT_TRUE(StartAudio(581));
    StartMeter();
    ASSERT_FALSE(AwaitNeedle(Range100Target(581)).isNull());
    Audio.Kill();
    ASSERT_TRUE(StartAudio(800));
    EXPECT_TRUE(AnswerBoxesUntilNeedle(Range100Target(800), 20s));
    EXPECT_EQ(CloseMeter(CloseBound), 0);
}

TEST_F(RealMeter, FeederStalledForSecondsThenResumed)
{
    ASSERT_TRUE(StartAudio(581));
    StartMeter();
    ASSERT_FALSE(AwaitNeedle(Range100Target(581)).isNull());
    Audio.StopFeeding();
    EXPECT_PRED2(ReadsAs, AwaitBoxText(5000ms), "Vstupni kanal nedodal data");
    std::this_thread::sleep_for(3s);
    Feed(1000);
    EXPECT_TRUE(AnswerBoxesUntilNeedle(Range100Target(1000), 20s));
    EXPECT_EQ(CloseMeter(CloseBound), 0);
}

} // namespace
