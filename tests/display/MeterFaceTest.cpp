/*
 * Reads back pixels of the meter picture to check the painted scales and the needle. Each Face row
 * names a painter and what sets its scale apart; the fixture paints it before each parameterised
 * test, which then looks for aqua at computed places. The needle tests work through shared
 * globals: NeedleShown is the position whose line is erased, NeedleTarget the one to draw, and
 * both must be set before DrawNeedle.
 */
#include "display/DisplayVariables.h"
#include "display/Needle.h"
#include "support/WindowFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace
{

using Painter = void (TForm1::*)();

struct Face {
    const char* Name;
    Painter Paint;
    // When set, odd-numbered major ticks are short, so their top row is black where an even one is
    // aqua.
    bool Alternating;
    std::vector<int> LabelX; // where a label's glyphs begin
};

void PrintTo(const Face& f, std::ostream* out)
{
    *out << f.Name;
}

const Face Faces[] = {
    {"Face100", &TForm1::DrawScale100, false, {350, 660, 0}},
    {"Face200", &TForm1::DrawScale200, false, {120, 278, 410, 640, 0}},
    {"Face500", &TForm1::DrawScale500, true, {130, 280, 429, 570, 0, 694}},
    {"Face1000", &TForm1::DrawScale1000, false, {132, 270, 432, 582, 0, 745}},
    {"Face2000", &TForm1::DrawScale2000, false, {115, 270, 425, 572, 0, 743}},
    {"Face5000", &TForm1::DrawScale5000, true, {150, 290, 450, 595, 0, 740}},
};

int AquaIn(int Left, int Top, int Right, int Bottom)
{
    int count = 0;
    for (int y = Top; y < Bottom; ++y)
        for (int x = Left; x < Right; ++x)
            count += MeterPixel(x, y) == Aqua;
    return count;
}

class MeterFace : public testing::TestWithParam<Face>
{
protected:
    void SetUp() override
    {
        MainWindow();
        (Form1->*GetParam().Paint)();
    }
};

TEST_P(MeterFace, HasItsTicksOnABlackGround)
{
    const Face& face = GetParam();
    ASSERT_EQ(MeterSize(), (PictureSize{800, 330}));
    for (int x = 80; x <= 720; x += 40)
        EXPECT_EQ(MeterPixel(x, 170), Aqua) << "base line at " << x;
    // Ticks slant: major tick i runs from x 30 + 74i at the top to 80 + 64i on the base line. For
    // i = 3 that is 252 and 272; on an alternating face 252 is black at row 111, and the short
    // tick is met at 118 + 141 * 1 = 259 on row 131.
    for (int i = 0; i <= 10; ++i) {
        EXPECT_EQ(MeterPixel(80 + 64 * i, 170), Aqua) << "major tick " << i;
        const bool shortTick = face.Alternating && i % 2 == 1;
        const int uniformTopX = 30 + 74 * i;
        EXPECT_EQ(MeterPixel(uniformTopX, 111), shortTick ? Black : Aqua) << "tick " << i << " top";
        if (shortTick) {
            EXPECT_EQ(MeterPixel(118 + 141 * (i / 2), 131), Aqua) << "short tick " << i;
        }
    }
    const int minorTopX[] = {82, 153, 224, 294, 364, 436, 506, 576, 647, 718};
    // Row 150 is halfway down a minor tick, so its x there is the mean of top and foot: (82 + 112)
    // / 2 = 97 for the first.
    for (int j = 0; j < 10; ++j)
        EXPECT_EQ(MeterPixel((minorTopX[j] + 112 + 64 * j) / 2, 150), Aqua) << "minor tick " << j;
    // Nothing of the face reaches below the base line's pen.
    for (int y = 174; y < 330; ++y)
        for (int x = 0; x < 800; ++x)
            ASSERT_EQ(MeterPixel(x, y), Black) << x << ", " << y;
    EXPECT_EQ(MeterPixel(799, 0), Black);
}

// The first column from Left on with aqua in the label band, or -1.
int FirstAquaColumn(int Left, int Right)
{
    // For the label at 0 the search would otherwise start at -25, outside the picture.
    for (int x = std::max(Left, 0); x < Right; ++x)
        if (AquaIn(x, 10, x + 1, 105) > 0)
            return x;
    return -1;
}

TEST_P(MeterFace, LabelsStandWhereTheScaleSays)
{
    for (int x : GetParam().LabelX) {
        EXPECT_GT(AquaIn(x, 10, x + 30, 105), 50) << "label at " << x;
        const int first = FirstAquaColumn(x - 25, x + 25);
        EXPECT_GE(first, x) << "label at " << x;
        EXPECT_LE(first, x + 12) << "label at " << x;
    }
    // Between 40 and 110 every face has the gap before its first label.
    EXPECT_EQ(AquaIn(60, 10, 110, 100), 0);
}

TEST_P(MeterFace, PaintingTwiceGivesTheSamePicture)
{
    const auto first = WholeMeter();
    NeedleShown = 0;
    NeedleTarget = 555;
    Form1->DrawNeedle();
    // The needle must have changed the picture, or the repaint below would have nothing to clear
    // and the comparison would prove nothing.
    ASSERT_NE(WholeMeter(), first);
    (Form1->*GetParam().Paint)();
    EXPECT_EQ(WholeMeter(), first);
}

INSTANTIATE_TEST_SUITE_P(Faces, MeterFace, testing::ValuesIn(Faces),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(MeterFaces, DifferOnlyInTheirLabelsAndTickPattern)
{
    MainWindow();
    Form1->DrawScale100();
    const auto hundredLabels = MeterPixels(0, 0, 800, 105);
    const auto hundredTicks = MeterPixels(0, 105, 800, 225);
    Form1->DrawScale1000();
    // Both faces have the uniform tick pattern, so this band must match pixel for pixel.
    EXPECT_EQ(MeterPixels(0, 105, 800, 225), hundredTicks);
    EXPECT_NE(MeterPixels(0, 0, 800, 105), hundredLabels);
}

TEST(Needle, TipLiesWhereThePositionPutsIt)
{
    // The tips fit 85 + 0.785 * position with halves to even: 100 gives 163.5 and so 164, 300
    // gives 320.5 and so 320.
    const std::pair<int, int> tips[] = {{0, 85},    {100, 164}, {300, 320}, {400, 399},
                                        {500, 478}, {700, 634}, {800, 713}};
    for (auto [position, x] : tips)
        EXPECT_EQ(NeedleTipX(position), x) << "position " << position;
}

// The centre of the white run in one row of the picture, or -1.
double WhiteCentre(int Y)
{
    // The midpoint of first and last white assumes a single run; a leftover needle would pull it
    // away from the tip.
    int first = -1, last = -1;
    for (int x = 0; x < 800; ++x)
        if (MeterPixel(x, Y) == White) {
            if (first < 0)
                first = x;
            last = x;
        }
    return first < 0 ? -1 : (first + last) / 2.0;
}

TEST(Needle, MovesByErasingTheOldLineAndLeavesTheFaceWhole)
{
    MainWindow();
    Form1->DrawScale200();
    const auto face = MeterPixels(0, 0, 800, 174);
    NeedleShown = 0;
    for (int target : {100, 700, 300}) {
        NeedleTarget = target;
        Form1->DrawNeedle();
        // DrawNeedle erases the line at NeedleShown, so the test moves it along after each draw; a
        // stale value would leave the last line standing.
        NeedleShown = target;
        const int tip = NeedleTipX(target);
        // Row 181 is one row down a line that would reach x 400 after 370 rows: target 100 has its
        // tip at 164, so 164 + 236 / 370 = 164.6.
        EXPECT_NEAR(WhiteCentre(181), tip + (400.0 - tip) / 370, 1.5) << "target " << target;
    }
    EXPECT_EQ(MeterPixels(0, 0, 800, 174), face);
    // Only the last needle is left: the white in a row is one narrow run.
    for (int y = 180; y < 330; y += 10) {
        int white = 0;
        for (int x = 0; x < 800; ++x)
            white += MeterPixel(x, y) == White;
        EXPECT_LE(white, 8) << "row " << y;
    }
}

TEST(Needle, EqualPositionsDrawNothing)
{
    MainWindow();
    Form1->DrawScale500();
    const auto before = WholeMeter();
    NeedleShown = NeedleTarget = 321;
    Form1->DrawNeedle();
    EXPECT_EQ(WholeMeter(), before);
}

} // namespace
