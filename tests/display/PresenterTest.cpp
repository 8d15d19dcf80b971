/*
 * Drives the form's range presenters and checks what each leaves behind: panel captions, unit
 * label, needle position and scale picture. Show stores the value in the global Reading and calls
 * one presenter, whose output also depends on the digit flags. ScaleDrawn holds a flag for each
 * range, and a presenter paints its face when its flag is clear. A red mark in the picture's
 * corner reveals a repaint, since painting wipes it.
 */
#include "display/DisplayVariables.h"
#include "display/Needle.h"
#include "measure/MeasureVariables.h"
#include "support/WindowFixture.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{

using Presenter = void (TForm1::*)();

struct ReadingCase {
    double Reading;
    Presenter Show;
    const char* Digits;
    std::int32_t Target;
    const char* Unit;
};

void PrintTo(const ReadingCase& c, std::ostream* out)
{
    *out << "reading " << c.Reading;
}

class Presenters : public testing::Test
{
protected:
    void SetUp() override
    {
        MainWindow();
        SmallDigitsOn = 1;
        LargeDigitsOn = 0;
        for (std::int32_t& drawn : ScaleDrawn)
            drawn = 0;
        // One step off target 0, so the table's row with reading 0 also has to move the needle and
        // set NeedleShown.
        NeedleShown = 1;
        NeedleTarget = 0;
        Form1->Panel4->SetCaption("");
        Form1->Panel10->SetCaption("");
    }

    void Show(double Value, Presenter Show)
    {
        Reading = Value;
        (Form1->*Show)();
    }

    // A one-pixel mark in the picture's corner, which only a face painter
    // clears.
    void MarkPicture()
    {
        TCanvas& canvas = *Form1->Image1->Canvas;
        canvas.Pen.Width = 1;
        canvas.Pen.Color = 0x0000FF;
        canvas.MoveTo(790, 320);
        canvas.LineTo(791, 320);
    }
    // The pen's colour holds red in its low byte while MeterPixel returns red in the high byte, so
    // the two constants are the same red.
    bool MarkStands() { return MeterPixel(790, 320) == 0xFF0000; }
};

class PresenterTable : public Presenters, public testing::WithParamInterface<ReadingCase>
{
};

TEST_P(PresenterTable, ShowsDigitsUnitAndNeedle)
{
    const ReadingCase& c = GetParam();
    Show(c.Reading, c.Show);
    EXPECT_EQ(Form1->Panel4->Caption(), c.Digits);
    EXPECT_EQ(Form1->Panel2->Caption(), c.Unit);
    EXPECT_EQ(NeedleTarget, c.Target);
    EXPECT_EQ(NeedleShown, c.Target);
    EXPECT_EQ(Form1->Panel10->Caption(), "");
}

// The needle runs from 0 to 800 over each range, so 150.7 of 200 gives 602.8 and so 603. In mT the
// reading is first rounded to hundredths: 72.499 becomes 72.50, which shows as 73 and puts the
// needle at 580. In mV halves go to the even neighbour, 100.5 to 100 and 101.5 to 102, while the
// needle still takes 100.5 * 4 = 402.
INSTANTIATE_TEST_SUITE_P(
    Readings, PresenterTable,
    testing::Values(ReadingCase{0, &TForm1::ShowRange100, "   0", 0, "mT"},
                    ReadingCase{5, &TForm1::ShowRange100, "   5", 40, "mT"},
                    ReadingCase{72.499, &TForm1::ShowRange100, "  73", 580, "mT"},
                    ReadingCase{72.5, &TForm1::ShowRange100, "  73", 580, "mT"},
                    ReadingCase{73.456, &TForm1::ShowRange100, "  73", 588, "mT"},
                    ReadingCase{99.996, &TForm1::ShowRange100, " 100", 800, "mT"},
                    ReadingCase{100, &TForm1::ShowRange200, "100", 400, "~mV"},
                    ReadingCase{100.5, &TForm1::ShowRange200, "100", 402, "~mV"},
                    ReadingCase{101.5, &TForm1::ShowRange200, "102", 406, "~mV"},
                    ReadingCase{150.7, &TForm1::ShowRange200, "151", 603, "~mV"},
                    ReadingCase{199.5, &TForm1::ShowRange200, "200", 798, "~mV"},
                    ReadingCase{350.4, &TForm1::ShowRange500, "0.350", 561, "~V"},
                    ReadingCase{499.6, &TForm1::ShowRange500, "0.500", 799, "~V"},
                    ReadingCase{750.2, &TForm1::ShowRange1000, "0.750", 600, "~V"},
                    ReadingCase{999.7, &TForm1::ShowRange1000, "1.000", 800, "~V"},
                    ReadingCase{1234.5, &TForm1::ShowRange2000, "1.23", 494, "~V"},
                    ReadingCase{1999.96, &TForm1::ShowRange2000, "2.00", 800, "~V"},
                    ReadingCase{3456.7, &TForm1::ShowRange5000, "3.46", 553, "~V"},
                    ReadingCase{4230.81, &TForm1::ShowRange5000, "4.23", 677, "~V"}));

TEST_F(Presenters, DigitFlagsChooseThePanelsButNotTheLabelFaceOrNeedle)
{
    // With both flags off the captions stay as SetUp left them, while label, face and needle are
    // still updated; 50 of 100 is position 400.
    SmallDigitsOn = 0;
    Show(50, &TForm1::ShowRange100);
    EXPECT_EQ(Form1->Panel4->Caption(), "");
    EXPECT_EQ(Form1->Panel10->Caption(), "");
    EXPECT_EQ(Form1->Panel2->Caption(), "mT");
    EXPECT_EQ(ScaleDrawn[0], 1);
    EXPECT_EQ(MeterPixel(NeedleTipX(400), 200), White);

    SmallDigitsOn = 1;
    LargeDigitsOn = 1;
    Show(150.7, &TForm1::ShowRange200);
    EXPECT_EQ(Form1->Panel4->Caption(), "151");
    EXPECT_EQ(Form1->Panel10->Caption(), "151");
}

TEST_F(Presenters, FacePaintedOnceWhileTheRangeStays)
{
    Show(40, &TForm1::ShowRange100);
    MarkPicture();
    Show(60, &TForm1::ShowRange100);
    EXPECT_TRUE(MarkStands());
    // The new digits show that the second call took effect, so the mark did not survive merely
    // because nothing ran.
    EXPECT_EQ(Form1->Panel4->Caption(), "  60");
}

TEST_F(Presenters, CrossingIntoAnotherRangePaintsItsFaceAndMovesTheNeedle)
{
    Show(99.9, &TForm1::ShowRange100);
    EXPECT_EQ(NeedleShown, 799);
    MarkPicture();
    Show(100.1, &TForm1::ShowRange200);
    EXPECT_FALSE(MarkStands());
    EXPECT_EQ(NeedleShown, 400);
    EXPECT_EQ(Form1->Panel2->Caption(), "~mV");
    // Painting one face clears the other ranges' flags, so a return to the first range paints its
    // face again.
    EXPECT_EQ((std::vector<std::int32_t>(ScaleDrawn, ScaleDrawn + 6)),
              (std::vector<std::int32_t>{0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(MeterPixel(NeedleTipX(400), 182), White);
    EXPECT_EQ(MeterPixel(NeedleTipX(799), 182), Black);
}

TEST_F(Presenters, ClearedFlagsForceTheFaceAgain)
{
    Show(40, &TForm1::ShowRange100);
    MarkPicture();
    for (std::int32_t& drawn : ScaleDrawn)
        drawn = 0;
    Show(40, &TForm1::ShowRange100);
    EXPECT_FALSE(MarkStands());
}

TEST_F(Presenters, NewFaceWithTheNeedleAlreadyThereShowsNoNeedle)
{
    NeedleShown = 400;
    Show(50, &TForm1::ShowRange100); // target 400, equal to what is shown
    // Painting the face blacks out these rows, and DrawNeedle draws nothing when the shown and
    // target positions are equal, so no white appears.
    for (int y = 180; y < 330; ++y)
        ASSERT_NE(MeterPixel(NeedleTipX(400), y), White) << "row " << y;
}

} // namespace
