// Faults of the sound system while the real program runs: it must never
// hang, never crash, say what is wrong, and measure again once the fault is
// gone, without being restarted.
#include "capture/Vzorky.h"
#include "e2e/RealMeter.h"

#include <thread>

namespace
{

using namespace std::chrono_literals;

// The first box comes with the first cycle, after the program's start,
// which the sanitizers and a loaded machine have made take more than 5 s.
constexpr auto FirstBoxWithin = 20000ms;

TEST_F(RealMeter, NoServerAtStartGivesTheTwoBoxesAndTheWindowStillCloses)
{
    ExpectNoServerBoxesThenClose(FirstBoxWithin, CloseBound);
}

TEST_F(RealMeter, ServerStartedAfterTheProgramIsMeasured)
{
    StartMeter();
    ASSERT_FALSE(AwaitBoxText(FirstBoxWithin).empty());
    ASSERT_TRUE(StartAudio(700));
    EXPECT_TRUE(AnswerBoxesUntilNeedle(Range100Target(700), 15s));
    EXPECT_EQ(CloseMeter(CloseBound), 0);
}

TEST_F(RealMeter, ServerKilledWhileMeasuringThenStartedAgain)
{
    ExpectRecoveryFromKilledServer(10s, CloseBound);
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
    ExpectRecoveryFromStalledFeed(10s, CloseBound);
}

// A server alive but not answering (stopped with SIGSTOP) holds a cycle for
// at most a block's bound: a close asked for meanwhile is answered once the
// cycle is over, and no later.
const auto HungCloseBound = std::chrono::milliseconds(BlockTimeoutMs) + CloseBound;

TEST_F(RealMeter, ServerHungBeforeTheStartNeverHoldsTheWindow)
{
    ASSERT_TRUE(StartAudio(581));
    Audio.Hang();
    StartMeter();
    EXPECT_PRED2(ReadsAs, AwaitBoxText(FirstBoxWithin), "Chyba pri otevreni vstupniho kanalu");
    EXPECT_EQ(CloseMeter(HungCloseBound), 0);
}

TEST_F(RealMeter, ServerHungWhileMeasuringThenGoingOnIsMeasuredAgain)
{
    ASSERT_TRUE(StartAudio(581));
    StartMeter();
    ASSERT_FALSE(AwaitNeedle(Range100Target(581)).isNull());
    Audio.Hang();
    EXPECT_PRED2(ReadsAs, AwaitBoxText(5000ms), "Vstupni kanal nedodal data");
    std::this_thread::sleep_for(2s);
    Feed(800);
    Audio.Resume();
    EXPECT_TRUE(AnswerBoxesUntilNeedle(Range100Target(800), 20s));
    Audio.Hang();
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(CloseMeter(HungCloseBound), 0);
}

} // namespace
