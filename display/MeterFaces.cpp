#include "app/TALVEK1p.h"

#include <array>

namespace
{

// Pen widths in pixels.
constexpr int ClearPen = 1;
constexpr int MajorPen = 6; // base line, major ticks, needle
constexpr int MinorPen = 4;

struct Point {
    int X, Y;
};

// Bottoms of the major ticks on the base line: (80 + 64 i, 170).
Point MajorBottom(int i)
{
    return {80 + 64 * i, 170};
}

// Every major tick starts at (30 + 74 i, 110) on a uniform face; on an
// alternating face the odd ones are shorter and start at (118 + 141 k, 130)
// for i = 2 k + 1.
Point MajorTop(int i, bool Alternating)
{
    if (Alternating && i % 2 == 1)
        return {118 + 141 * (i / 2), 130};
    return {30 + 74 * i, 110};
}

// One minor tick halfway between each pair of major ticks, on every face.
constexpr std::array<Point, 10> MinorTop = {{{82, 130},
                                             {153, 130},
                                             {224, 130},
                                             {294, 130},
                                             {364, 130},
                                             {436, 130},
                                             {506, 130},
                                             {576, 130},
                                             {647, 130},
                                             {718, 130}}};
Point MinorBottom(int j)
{
    return {112 + 64 * j, 170};
}

} // namespace

// Clears the picture and draws the base line and the ticks; then the labels
// at y = 10 in their order, a decimal label as its digits and a separate ".".
void TForm1::PaintFace(bool Alternating, const FaceLabel* Labels, int LabelCount)
{
    Refresh();
    TCanvas& canvas = *Image1->Canvas;
    canvas.Pen.Width = ClearPen;
    canvas.Pen.Color = clBlack;
    for (int x = 0; x <= 800; ++x) {
        canvas.MoveTo(x, 0);
        canvas.LineTo(x, 330);
    }
    canvas.Pen.Width = MajorPen;
    canvas.Pen.Color = clAqua;
    canvas.MoveTo(80, 170);
    canvas.LineTo(720, 170);
    for (int i = 0; i <= 10; ++i) {
        const Point top = MajorTop(i, Alternating);
        canvas.MoveTo(top.X, top.Y);
        canvas.LineTo(MajorBottom(i).X, MajorBottom(i).Y);
    }
    canvas.Pen.Width = MinorPen;
    for (int j = 0; j < 10; ++j) {
        canvas.MoveTo(MinorTop[j].X, MinorTop[j].Y);
        canvas.LineTo(MinorBottom(j).X, MinorBottom(j).Y);
    }
    canvas.Font.Color = clAqua;
    canvas.Font.Name = "Arial Narow";
    canvas.Font.Size = 60;
    canvas.Brush.Style = bsClear;
    for (int k = 0; k < LabelCount; ++k)
        canvas.TextOut(Labels[k].X, 10, Labels[k].Text);
}

void TForm1::DrawScale100()
{
    static const FaceLabel labels[] = {{350, "50"}, {660, "100"}, {0, "0"}};
    PaintFace(false, labels, std::size(labels));
}

void TForm1::DrawScale200()
{
    static const FaceLabel labels[] = {
        {120, "40"}, {278, "80"}, {410, "120"}, {640, "180"}, {0, "0"}};
    PaintFace(false, labels, std::size(labels));
}

void TForm1::DrawScale500()
{
    static const FaceLabel labels[] = {{130, "01"}, {280, "02"}, {429, "03"}, {570, "04"},
                                       {0, "0"},    {694, "05"}, {165, "."},  {311, "."},
                                       {460, "."},  {610, "."},  {725, "."}};
    PaintFace(true, labels, std::size(labels));
}

void TForm1::DrawScale1000()
{
    static const FaceLabel labels[] = {{132, "02"}, {270, "04"}, {432, "06"}, {582, "08"},
                                       {0, "0"},    {745, "1"},  {162, "."},  {308, "."},
                                       {464, "."},  {614, "."}};
    PaintFace(false, labels, std::size(labels));
}

void TForm1::DrawScale2000()
{
    static const FaceLabel labels[] = {{115, "04"}, {270, "08"}, {425, "12"}, {572, "16"},
                                       {0, "0"},    {743, "2"},  {162, "."},  {307, "."},
                                       {460, "."},  {610, "."}};
    PaintFace(false, labels, std::size(labels));
}

void TForm1::DrawScale5000()
{
    static const FaceLabel labels[] = {{150, "1"}, {290, "2"}, {450, "3"},
                                       {595, "4"}, {0, "0"},   {740, "5"}};
    PaintFace(true, labels, std::size(labels));
}
