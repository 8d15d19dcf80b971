#include "app/TALVEK1p.h"
#include "display/DigitText.h"
#include "display/DisplayVariables.h"
#include "display/Needle.h"

namespace
{

constexpr int NeedleTipY = 180; // just below the base line's pen
constexpr int PivotX = 400;
constexpr int PivotY = 550; // 220 pixels below the picture

} // namespace

int NeedleTipX(std::int32_t Position)
{
    return static_cast<int>(RoundHalfEven(Position * 0.785L + 85));
}

// Paints the old needle over in the background colour, then draws the new
// one; the white line comes last so the new needle stays whole where the
// two meet near the pivot.
void TForm1::DrawNeedle()
{
    if (NeedleShown == NeedleTarget)
        return;
    TCanvas& canvas = *Image1->Canvas;
    canvas.Pen.Width = 6;
    canvas.Pen.Color = clBlack;
    canvas.MoveTo(NeedleTipX(NeedleShown), NeedleTipY);
    canvas.LineTo(PivotX, PivotY);
    canvas.Pen.Color = clWhite;
    canvas.MoveTo(NeedleTipX(NeedleTarget), NeedleTipY);
    canvas.LineTo(PivotX, PivotY);
}
