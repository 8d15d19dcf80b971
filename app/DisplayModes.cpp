#include "app/TALVEK1p.h"
#include "display/DisplayVariables.h"

// Marks the mode's item, shows its panels and sets its flags; the next
// presenter paints its face anew. Where the needle meter is in view the
// needle counts as standing at 0, so it is drawn again on the new face.
void TForm1::SetMode(TMenuItem* Item, bool SmallPanel, bool FrequencyPanel, bool LargePanel,
                     std::int32_t Small, std::int32_t Large, std::int32_t Generator,
                     bool NeedleInView)
{
    Item->SetDefault(true);
    Panel2->SetVisible(true);
    Panel3->SetVisible(false);
    Panel4->SetVisible(SmallPanel);
    Panel9->SetVisible(FrequencyPanel);
    Panel10->SetVisible(LargePanel);
    SmallDigitsOn = Small;
    LargeDigitsOn = Large;
    GeneratorMode = Generator;
    for (std::int32_t& drawn : ScaleDrawn)
        drawn = 0;
    if (NeedleInView)
        NeedleShown = 0;
}

// Panels: small digits, frequency, large digits; flags: small digits, large
// digits, generator; the needle meter in view.

void TForm1::jen1Click(TObject*)
{
    SetMode(jen1, false, false, false, 0, 0, 0, true);
}

void TForm1::rukovidigitlnvoltmmetrV11Click(TObject*)
{
    SetMode(rukovidigitlnvoltmmetrV11, true, false, false, 1, 0, 0, true);
}

void TForm1::jendigitlnvoltmetrV11Click(TObject*)
{
    SetMode(jendigitlnvoltmetrV11, false, false, true, 0, 1, 0, false);
}

void TForm1::rukovvoltmetrneboamprmetradigitlnmifrekvencegenertoru1Click(TObject*)
{
    SetMode(rukovvoltmetrneboamprmetradigitlnmifrekvencegenertoru1, true, true, false, 0, 0, 1,
            true);
}

void TForm1::rukovvoltmetrsnulouvlevoadigitlnmifrekvence1Click(TObject*)
{
    SetMode(rukovvoltmetrsnulouvlevoadigitlnmifrekvence1, true, true, false, 0, 0, 0, true);
}

void TForm1::digitlnvoltmetrneboamprmetradigitlnmifrekvencegenertoru1Click(TObject*)
{
    SetMode(digitlnvoltmetrneboamprmetradigitlnmifrekvencegenertoru1, true, true, true, 0, 1, 1,
            false);
}

void TForm1::digitlnvoltmetrV1adigitlnmifrekvence1Click(TObject*)
{
    SetMode(digitlnvoltmetrV1adigitlnmifrekvence1, true, true, true, 0, 1, 0, false);
}
