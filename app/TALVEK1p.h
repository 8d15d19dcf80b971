// The main window of the instrument.
#pragma once

#include "measure/RangeSelection.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/Menus.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <string>

class TForm1 : public TForm
{
public:
    TForm1();

    // The components, owned by the window.
    TPanel* Panel1;
    TMainMenu* MainMenu1;
    TMenuItem* volbapstroj1;
    TPanel* Panel4;
    TMenuItem* jen1;
    TMenuItem* rukovidigitlnvoltmmetrV11;
    TMenuItem* jendigitlnvoltmetrV11;
    TMenuItem* digitlnvoltmetrV1adigitlnmifrekvence1;
    TPanel* Panel2;
    TPanel* Panel3;
    TPanel* Panel10;
    TMenuItem* zobrazenmixnhopultu1;
    TImage* Image1;
    TMenuItem* rukovvoltmetrsnulouvlevoadigitlnmifrekvence1;
    TPanel* Panel9;
    TMenuItem* rukovvoltmetrneboamprmetradigitlnmifrekvencegenertoru1;
    TMenuItem* digitlnvoltmetrneboamprmetradigitlnmifrekvencegenertoru1;
    TMenuItem* volbarozsah1;
    TMenuItem* automatick1;
    TMenuItem* manuln1;
    TMenuItem* N100mV1;
    TMenuItem* N200mV1;
    TMenuItem* N05V1;
    TMenuItem* N1V1;
    TMenuItem* N2V1;
    TMenuItem* N5V1;
    TMenuItem* N200mA1;
    TMenuItem* test1;
    TPanel* Panel5;
    TScrollBar* ScrollBar1;
    TEdit* Edit1;
    TButton* Button1;

    void FormCreate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormResize(TObject* Sender);
    // One measuring cycle per call.
    void MyIdleEvent(TObject* Sender, bool& Done);

    // Display modes: each marks its item and sets the panels and flags.
    void jen1Click(TObject* Sender);
    void rukovidigitlnvoltmmetrV11Click(TObject* Sender);
    void jendigitlnvoltmetrV11Click(TObject* Sender);
    void rukovvoltmetrneboamprmetradigitlnmifrekvencegenertoru1Click(TObject* Sender);
    void rukovvoltmetrsnulouvlevoadigitlnmifrekvence1Click(TObject* Sender);
    void digitlnvoltmetrneboamprmetradigitlnmifrekvencegenertoru1Click(TObject* Sender);
    void digitlnvoltmetrV1adigitlnmifrekvence1Click(TObject* Sender);

    // The calibration bar and the mixer command.
    void test1Click(TObject* Sender);
    void Button1Click(TObject* Sender);
    void ScrollBar1Change(TObject* Sender);
    void zobrazenmixnhopultu1Click(TObject* Sender);

    void MeasureAmplitude();
    void MeasureFrequency();
    void ChooseEdgeDivisor();
    void FindFirstPositive();
    void SmoothSeries();
    void MeasureHalfPeriod();
    void ShowRange100();
    void ShowRange200();
    void ShowRange500();
    void ShowRange1000();
    void ShowRange2000();
    void ShowRange5000();
    void DrawScale100();
    void DrawScale200();
    void DrawScale500();
    void DrawScale1000();
    void DrawScale2000();
    void DrawScale5000();
    void DrawNeedle();

private:
    void SetMode(TMenuItem* Item, bool SmallPanel, bool FrequencyPanel, bool LargePanel,
                 std::int32_t Small, std::int32_t Large, std::int32_t Generator, bool NeedleInView);
    struct FaceLabel {
        int X;
        const char* Text;
    };
    void PaintFace(bool Alternating, const FaceLabel* Labels, int LabelCount);
    void ShowReading(const std::string& Digits, std::int32_t Target, const char* Unit,
                     TDisplayRange Range, void (TForm1::*DrawScale)());
};

extern TForm1* Form1;

// 1 in the two generator modes, which measure no frequency.
extern std::int32_t GeneratorMode;
// The sound card's volumes as found at start, written back at close: [0]
// wave output device 0, [1] to [5] auxiliary devices 1 to 5. The low word
// is the left channel, the high word the right.
extern DWORD SavedVolumes[6];
