#include "app/TALVEK1p.h"
#include "capture/Vzorky.h"
#include "measure/MeasureVariables.h"
#include "platform/MessageBoxSeam.h"
#include "support/ScriptedDriver.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <cmath>

// These tests run the application's own loop, which ends for good when the
// window closes: each needs a process of its own, as ctest gives it.
namespace
{

class Cycle : public testing::Test
{
protected:
    void SetUp() override
    {
        Application->CreateForm(Form1);
        // Count every call the loop makes of the idle handler.
        TIdleEvent cycle = Application->OnIdle;
        Application->OnIdle = [this, cycle](TObject* Sender, bool& Done) {
            ++IdleCalls;
            cycle(Sender, Done);
        };
    }
    void TearDown() override { SetMessageBoxWatcher(nullptr); }

    ScriptedDriver Driver;
    int IdleCalls = 0;
};

TEST_F(Cycle, FormCreateInstallsTheCycleAndStartsUncalibrated)
{
    EXPECT_TRUE(Application->OnIdle);
    EXPECT_EQ(CalibrationFactor, 1.0);
    EXPECT_EQ(Application->MainForm(), Form1);
}

TEST_F(Cycle, EachCycleMeasuresTheBlockItJustRecorded)
{
    for (std::uint16_t level : {1000, 3000, 200}) {
        Driver.FillChannels(level, 0x7FFF);
        bool done = true;
        Form1->MyIdleEvent(Application, done);
        EXPECT_FALSE(done);
        EXPECT_EQ(PeakAmplitude, level);
        EXPECT_NEAR(Reading, level * std::sqrt(10001.0 / 20001.0) * 0.1217268, 1e-9);
    }
    EXPECT_EQ(Driver.Count("open"), 3);
}

TEST_F(Cycle, RunsContinuouslyFromTheLoopUntilTheWindowCloses)
{
    Driver.OnStart = [this] {
        if (Driver.Count("open") == 5)
            Form1->Close(); // waits until this cycle is over
    };
    Application->Run();
    EXPECT_EQ(Driver.Count("open"), 5);
    EXPECT_EQ(Driver.Count("close"), 5);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(Form1->Visible());
}

TEST_F(Cycle, NoCycleStartsWhileABoxOfTheRunningCycleIsOpen)
{
    Driver.OpenResult = MMSYSERR_BADDEVICEID;
    std::vector<std::string> shown;
    int opensWhileBoxOpen = -1;
    int idleCallsBeforeBox = 0;
    SetMessageBoxWatcher([&](const std::string& Text, const std::string&) {
        shown.push_back(Text);
        if (shown.size() == 1) {
            // Keep the first box up for a while, as a user would.
            idleCallsBeforeBox = IdleCalls;
            QTimer::singleShot(300, [&] {
                opensWhileBoxOpen = Driver.Count("open");
                CloseOpenMessageBoxes();
            });
            return false;
        }
        if (Driver.Count("open") == 3)
            Form1->Close();
        return true;
    });
    Application->Run();

    EXPECT_EQ(opensWhileBoxOpen, 1);
    // The box's loop did call the idle handler, which started nothing.
    EXPECT_GT(IdleCalls - idleCallsBeforeBox, 1);
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Chyba pri otevreni vstupniho kanalu");
    EXPECT_EQ(shown[1], "MMSYSERR_BADDEVICEID..2");
    EXPECT_EQ(Driver.Count("open"), 3);
}

TEST_F(Cycle, ClosingWhileABoxIsOpenEndsAfterThatCycle)
{
    Driver.OpenResult = MMSYSERR_BADDEVICEID;
    std::vector<std::string> shown;
    SetMessageBoxWatcher([&](const std::string& Text, const std::string&) {
        shown.push_back(Text);
        QTimer::singleShot(100, [] { Form1->Close(); });
        return false;
    });
    Application->Run();

    // The close also closed the box, and the cycle's second box was skipped.
    EXPECT_EQ(shown, std::vector<std::string>{"Chyba pri otevreni vstupniho kanalu"});
    EXPECT_EQ(Driver.Count("open"), 1);
    EXPECT_TRUE(Application->Terminated());
}

} // namespace
