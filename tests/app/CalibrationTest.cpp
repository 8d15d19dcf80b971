/*
 * Moves the window's calibration bar and checks what follows from it: the factor, its text and the
 * scale of the next reading. CalibrationFactor is a global that outlives a test, so each test ends
 * with the bar at 100, a factor of 1.
 */
#include "capture/Vzorky.h"
#include "measure/MeasureVariables.h"
#include "platform/qt/QtInternals.h"
#include "support/ScriptedDriver.h"
#include "support/WindowFixture.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QScrollBar>

#include <clocale>
#include <cmath>

namespace
{

class Calibration : public testing::Test
{
protected:
    void SetUp() override { MainWindow(); }
};

TEST_F(Calibration, PositionGivesTheFactorAndItsText)
{
    // Czech writes a decimal comma; the expected texts show that the point must stay whatever the
    // locale.
    ASSERT_NE(std::setlocale(LC_ALL, "cs_CZ.UTF-8"), nullptr) << "Czech locale not installed";
    const std::pair<int, const char*> positions[] = {{50, "konstanta = 0.50"},
                                                     {57, "konstanta = 0.57"},
                                                     {150, "konstanta = 1.50"},
                                                     {101, "konstanta = 1.01"},
                                                     {100, "konstanta = 1.00"}};
    for (auto [position, text] : positions) {
        Form1->ScrollBar1->SetPosition(position);
        // An exact comparison: the quotient is formed in long double and only then rounded to
        // double.
        EXPECT_EQ(CalibrationFactor, static_cast<double>(position / 100.0L)) << position;
        EXPECT_EQ(Form1->Edit1->Text(), text);
    }
    EXPECT_EQ(CalibrationFactor, 1.0);
    std::setlocale(LC_ALL, "C");
}

TEST_F(Calibration, BarOpensAndClosesAndTheFactorStays)
{
    Form1->test1->Click();
    EXPECT_TRUE(Form1->Panel5->Visible());
    // A second click must leave the open panel open; it is Button1 that closes it.
    Form1->test1->Click();
    EXPECT_TRUE(Form1->Panel5->Visible());
    Form1->ScrollBar1->SetPosition(120);
    Form1->Button1->Click();
    EXPECT_FALSE(Form1->Panel5->Visible());
    EXPECT_EQ(CalibrationFactor, 1.2);
    EXPECT_EQ(Form1->ScrollBar1->Position(), 120);

    // The hidden bar's factor scales the reading of the next cycle.
    ScriptedDriver driver;
    driver.FillChannels(1000, 0);
    bool done = true;
    Form1->MyIdleEvent(Application, done);
    // The first channel has 10001 of the block's 20001 words and the second is 0, hence the root.
    // With the factor 1.2 the reading is about 103.29.
    EXPECT_NEAR(Reading, 1.2 * 1000 * std::sqrt(10001.0 / 20001.0) * 0.1217268, 1e-9);
    Form1->ScrollBar1->SetPosition(100);
}

TEST_F(Calibration, ArrowKeysOnTheFocusedBarMoveItByOnePosition)
{
    auto* bar = static_cast<QScrollBar*>(Form1->ScrollBar1->Internals().Widget.data());
    EXPECT_EQ(bar->focusPolicy(), Qt::StrongFocus);
    Form1->ScrollBar1->SetPosition(100);
    for (int press = 0; press < 3; ++press) {
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        // sendEvent delivers before it returns, so the event may live on the stack and the
        // position can be checked right after the loop: three presses, 100 to 103.
        QCoreApplication::sendEvent(bar, &right);
    }
    EXPECT_EQ(Form1->ScrollBar1->Position(), 103);
    EXPECT_EQ(CalibrationFactor, 1.03);
    EXPECT_EQ(Form1->Edit1->Text(), "konstanta = 1.03");
    Form1->ScrollBar1->SetPosition(100);
}

} // namespace
