/*
 * Each ShowRange method turns Reading into digits, a needle target, a unit and a face for one
 * range, and ShowReading puts them on the form. The globals carry what is on the picture from one
 * call to the next. They tell ShowReading whether the range's face still has to be painted and
 * DrawNeedle where the old needle lies.
 */
#include "app/TALVEK1p.h"
#include "display/DigitText.h"
#include "display/DisplayVariables.h"
#include "measure/MeasureVariables.h"
#include "measure/RangeSelection.h"

std::int32_t NeedleTarget;
std::int32_t NeedleShown;
std::int32_t ScaleDrawn[6];
std::int32_t SmallDigitsOn;
std::int32_t LargeDigitsOn;
std::string ShownDigits;
std::string ShownUnit;
TDisplayRange ShownRange;

// Digits into the panels that are switched on, the unit label, the face of
// the range where it is not on the picture yet, then the needle.
void TForm1::ShowReading(const std::string& Digits, std::int32_t Target, const char* Unit,
                         TDisplayRange Range, void (TForm1::*DrawScale)())
{
    NeedleTarget = Target;
    ShownDigits = Digits;
    ShownUnit = Unit;
    ShownRange = Range;
    if (LargeDigitsOn == 1)
        Panel10->SetCaption(Digits);
    if (SmallDigitsOn == 1)
        Panel4->SetCaption(Digits);
    Panel2->SetCaption(Unit);
    if (ScaleDrawn[Range] == 0)
        (this->*DrawScale)();
    DrawNeedle();
    // DrawNeedle paints over the needle at NeedleShown, so this may take the new position only
    // after that call.
    NeedleShown = NeedleTarget;
    for (int r = 0; r < 6; ++r)
        ScaleDrawn[r] = r == Range ? 1 : 0;
}

// For 49.496 the first rounding gives 49.5 and ConvertFixed then shows 50, where a single rounding
// would show 49.
void TForm1::ShowRange100()
{
    // Rounded twice: to hundredths, then to a whole number.
    ShowReading(ConvertFixed(RoundToHundredths(Reading), 4, 0), NeedlePosition(Reading, 8), "mT",
                Range100, &TForm1::DrawScale100);
}

void TForm1::ShowRange200()
{
    // Rounding first sends 2.5 to 2; ConvertFixed alone would make it 3.
    ShowReading(ConvertFixed(RoundHalfEven(Reading), 3, 0), NeedlePosition(Reading, 4), "~mV",
                Range200, &TForm1::DrawScale200);
}

void TForm1::ShowRange500()
{
    // A reading of 432.5 becomes 432 and shows as 0.432, with the needle at 432.5 x 1.6 = 692.
    ShowReading(ConvertFixed(RoundHalfEven(Reading) / 1000, 1, 3), NeedlePosition(Reading, 1.6L),
                "~V", Range500, &TForm1::DrawScale500);
}

void TForm1::ShowRange1000()
{
    ShowReading(ConvertFixed(RoundHalfEven(Reading) / 1000, 1, 3), NeedlePosition(Reading, 0.8L),
                "~V", Range1000, &TForm1::DrawScale1000);
}

void TForm1::ShowRange2000()
{
    ShowReading(ConvertFixed(RoundToHundredths(Reading / 1000.0L), 4, 2),
                NeedlePosition(Reading, 0.4L), "~V", Range2000, &TForm1::DrawScale2000);
}

void TForm1::ShowRange5000()
{
    ShowReading(ConvertFixed(RoundToHundredths(Reading / 1000.0L), 4, 2),
                NeedlePosition(Reading, 0.16L), "~V", Range5000, &TForm1::DrawScale5000);
}
