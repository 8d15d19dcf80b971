/*
 * Checks the main window as a user meets it: an empty meter picture, the range of the bar, the
 * unit label, its size on screen and what closing does. RecordedVolumes stands in for the sound
 * card's volume controls and has to be installed before the window is made. The window and the log
 * of writes are shared by the whole suite, and the closing test comes last because it terminates
 * the application.
 */
#include "platform/VolumeSeam.h"
#include "platform/qt/QtInternals.h"
#include "support/MeterPicture.h"
#include "support/WindowFixture.h"

#include <gtest/gtest.h>

#include <QScrollBar>

#include <vector>

namespace
{

// Volume controls that answer with known values and log what is written.
struct RecordedVolumes : VolumeControls {
    RecordedVolumes() { SetVolumeControls(this); }
    ~RecordedVolumes() override { SetVolumeControls(nullptr); }
    MMRESULT Get(bool Aux, UINT Id, DWORD& Volume) override
    {
        // Each control gets a value of its own, so a mix-up shows: auxiliary 3 answers 0x1000 + 3
        // x 0x10001 = 0x31003. Set only logs and never changes these answers.
        Volume = (Aux ? 0x1000u : 0x9000u) + Id * 0x00010001u;
        return MMSYSERR_NOERROR;
    }
    MMRESULT Set(bool Aux, UINT Id, DWORD Volume) override
    {
        Written.push_back({Aux, Id, Volume});
        return MMSYSERR_NOERROR;
    }
    struct Write {
        bool Aux;
        UINT Id;
        DWORD Volume;
        bool operator==(const Write&) const = default;
    };
    std::vector<Write> Written;
};

class MainWindowTest : public testing::Test
{
protected:
    // Made here, after the volume controls are in place.
    static void SetUpTestSuite()
    {
        Volumes = new RecordedVolumes;
        MainWindow();
    }
    // Deleting the object also takes it out of use, through its destructor.
    static void TearDownTestSuite() { delete Volumes; }
    static RecordedVolumes* Volumes;
};
RecordedVolumes* MainWindowTest::Volumes = nullptr;

TEST_F(MainWindowTest, NothingIsDrawnOnThePictureBeforeTheFirstReading)
{
    EXPECT_TRUE(MeterPicture().isNull());
}

TEST_F(MainWindowTest, TheBarRunsFrom50To150)
{
    auto* bar = static_cast<QScrollBar*>(Form1->ScrollBar1->Internals().Widget.data());
    // Positions are hundredths of the calibration factor, so the ends mean 0.50 and 1.50.
    EXPECT_EQ(bar->minimum(), 50);
    EXPECT_EQ(bar->maximum(), 150);
}

TEST_F(MainWindowTest, UnitLabelIsDrawnThroughTheSymbolEncoding)
{
    // In the Symbol encoding the letter m is a Greek mu, T a capital tau and V a final sigma.
    EXPECT_EQ(SymbolText("mT"), QString::fromUtf8("\u03BC\u03A4"));
    EXPECT_EQ(SymbolText("~mV"), QString::fromUtf8("\u223C\u03BC\u03C2"));
    EXPECT_EQ(SymbolText("~V"), QString::fromUtf8("\u223C\u03C2"));
}

TEST_F(MainWindowTest, ShowsAt800By530AndClosingWritesBackTheVolumes)
{
    Form1->Show();
    QCoreApplication::processEvents();
    // At the top left corner, 800 x 530 with frame, title bar and menu bar.
    EXPECT_EQ(Form1->Internals().Window->frameGeometry(), QRect(0, 0, 800, 530));
    Form1->Close();
    using W = RecordedVolumes::Write;
    // The comparison covers order and number as well: one write per control, each with the value
    // Get gave for it.
    EXPECT_EQ(Volumes->Written, (std::vector<W>{{false, 0, 0x9000},
                                                {true, 3, 0x1000 + 3 * 0x10001},
                                                {true, 2, 0x1000 + 2 * 0x10001},
                                                {true, 4, 0x1000 + 4 * 0x10001},
                                                {true, 1, 0x1000 + 1 * 0x10001},
                                                {true, 5, 0x1000 + 5 * 0x10001}}));
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(Form1->Visible());
}

} // namespace
