#include "app/TALVEK1p.h"
#include "display/DigitText.h"
#include "measure/MeasureVariables.h"
#include "platform/Shell.h"

void TForm1::test1Click(TObject*)
{
    Panel5->SetVisible(true);
}

void TForm1::Button1Click(TObject*)
{
    Panel5->SetVisible(false);
}

// One position of the bar is 0.01 of the factor; the new factor scales the
// readings from the next cycle on.
void TForm1::ScrollBar1Change(TObject*)
{
    const long double factor = ScrollBar1->Position() / 100.0L;
    CalibrationFactor = static_cast<double>(factor);
    Edit1->SetText("konstanta = " + ConvertFixed(factor, 2, 2));
}

// The sound card's mixer; whether it starts is not reported.
void TForm1::zobrazenmixnhopultu1Click(TObject*)
{
    WinExec("ctmxcm.exe", SW_SHOWNORMAL);
}
