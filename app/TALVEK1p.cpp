/*
 * Builds the main window from the stored layout, ties its events to handlers and brackets the
 * program's run. The constructor makes the controls and the menu; FormCreate then sets the shared
 * display and measuring state to the needle-and-digits mode, saves the sound card's volumes and
 * hooks up MyIdleEvent, from which point measuring cycles can run. FormClose writes the volumes
 * back.
 */
#include "app/TALVEK1p.h"

#include "app/TALVEK1Layout.h"
#include "app/talvek.xpm"
#include "display/DisplayVariables.h"
#include "measure/MeasureVariables.h"
#include "platform/MMSystem.h"

TForm1* Form1 = nullptr;
// 1 while a generator mode is chosen, otherwise 0; MyIdleEvent measures the frequency only at 0.
std::int32_t GeneratorMode;
// Index 0 is the wave output, 1 to 5 the auxiliary device of that number. Each value holds the
// left volume in its low word and the right in its high word.
DWORD SavedVolumes[6];

TForm1::TForm1()
{
    SetCaption(Layout::Caption);
    SetPosition(Layout::StoredBounds.Left, Layout::StoredBounds.Top);
    SetClientSize(Layout::StoredBounds.Width, Layout::StoredBounds.Height);
    SetColor(clBlack);
    SetFont(Layout::WindowFont);
    SetIcon(talvek_xpm);

    // A parent must exist before what lies on it: Panel1 before Panel2, Panel3 and Panel4, Panel4
    // before Panel9, Panel5 before the bar, the text and the button.
    Image1 = Own(new TImage(*this, Layout::Image1));
    Panel1 = Own(new TPanel(*this, Layout::Panel1));
    Panel3 = Own(new TPanel(*Panel1, Layout::Panel3));
    Panel4 = Own(new TPanel(*Panel1, Layout::Panel4));
    Panel9 = Own(new TPanel(*Panel4, Layout::Panel9));
    Panel2 = Own(new TPanel(*Panel1, Layout::Panel2));
    Panel10 = Own(new TPanel(*this, Layout::Panel10));
    Panel5 = Own(new TPanel(*this, Layout::Panel5));
    ScrollBar1 = Own(new TScrollBar(*Panel5, Layout::ScrollBar1));
    Edit1 = Own(new TEdit(*Panel5, Layout::Edit1));
    Button1 = Own(new TButton(*Panel5, Layout::Button1));

    MainMenu1 = Own(new TMainMenu(*this, Layout::MainMenu1));
    // The names must match those in Layout::MainMenu1 letter for letter; they are plain strings,
    // so a misspelling still builds.
    volbapstroj1 = MainMenu1->Find("volbapstroj1");
    jen1 = MainMenu1->Find("jen1");
    rukovidigitlnvoltmmetrV11 = MainMenu1->Find("rukovidigitlnvoltmmetrV11");
    jendigitlnvoltmetrV11 = MainMenu1->Find("jendigitlnvoltmetrV11");
    rukovvoltmetrneboamprmetradigitlnmifrekvencegenertoru1 =
        MainMenu1->Find("rukovvoltmetrneboamprmetradigitlnmifrekvencegenertoru1");
    rukovvoltmetrsnulouvlevoadigitlnmifrekvence1 =
        MainMenu1->Find("rukovvoltmetrsnulouvlevoadigitlnmifrekvence1");
    digitlnvoltmetrneboamprmetradigitlnmifrekvencegenertoru1 =
        MainMenu1->Find("digitlnvoltmetrneboamprmetradigitlnmifrekvencegenertoru1");
    digitlnvoltmetrV1adigitlnmifrekvence1 =
        MainMenu1->Find("digitlnvoltmetrV1adigitlnmifrekvence1");
    volbarozsah1 = MainMenu1->Find("volbarozsah1");
    automatick1 = MainMenu1->Find("automatick1");
    manuln1 = MainMenu1->Find("manuln1");
    N100mV1 = MainMenu1->Find("N100mV1");
    N200mV1 = MainMenu1->Find("N200mV1");
    N05V1 = MainMenu1->Find("N05V1");
    N1V1 = MainMenu1->Find("N1V1");
    N2V1 = MainMenu1->Find("N2V1");
    N5V1 = MainMenu1->Find("N5V1");
    N200mA1 = MainMenu1->Find("N200mA1");
    zobrazenmixnhopultu1 = MainMenu1->Find("zobrazenmixnhopultu1");
    test1 = MainMenu1->Find("test1");

    // Comes after the lookups, since each menu handler is set through a pointer found there.
    jen1->OnClick = Handler(this, &TForm1::jen1Click);
    rukovidigitlnvoltmmetrV11->OnClick = Handler(this, &TForm1::rukovidigitlnvoltmmetrV11Click);
    jendigitlnvoltmetrV11->OnClick = Handler(this, &TForm1::jendigitlnvoltmetrV11Click);
    rukovvoltmetrneboamprmetradigitlnmifrekvencegenertoru1->OnClick =
        Handler(this, &TForm1::rukovvoltmetrneboamprmetradigitlnmifrekvencegenertoru1Click);
    rukovvoltmetrsnulouvlevoadigitlnmifrekvence1->OnClick =
        Handler(this, &TForm1::rukovvoltmetrsnulouvlevoadigitlnmifrekvence1Click);
    digitlnvoltmetrneboamprmetradigitlnmifrekvencegenertoru1->OnClick =
        Handler(this, &TForm1::digitlnvoltmetrneboamprmetradigitlnmifrekvencegenertoru1Click);
    digitlnvoltmetrV1adigitlnmifrekvence1->OnClick =
        Handler(this, &TForm1::digitlnvoltmetrV1adigitlnmifrekvence1Click);
    zobrazenmixnhopultu1->OnClick = Handler(this, &TForm1::zobrazenmixnhopultu1Click);
    test1->OnClick = Handler(this, &TForm1::test1Click);
    ScrollBar1->OnChange = Handler(this, &TForm1::ScrollBar1Change);
    Button1->OnClick = Handler(this, &TForm1::Button1Click);

    OnCreate = Handler(this, &TForm1::FormCreate);
    OnClose = Handler(this, &TForm1::FormClose);
    OnResize = Handler(this, &TForm1::FormResize);
}

void TForm1::FormCreate(TObject*)
{
    // Replaces the stored position and size that the constructor has set.
    SetBounds(0, 0, 800, 530);
    CalibrationFactor = 1.0;
    GeneratorMode = 0;
    SmallDigitsOn = 1;
    LargeDigitsOn = 0;
    // As in SetMode, zero marks a face as not yet painted.
    for (std::int32_t& drawn : ScaleDrawn)
        drawn = 0;
    NeedleShown = 1;
    NeedleTarget = 0;
    SmoothingDivisor = 16;
    // The default mark tells the mode in force: MyIdleEvent looks at it to decide on measuring the
    // frequency. The marks, the digit flags above and the panels below must agree, as SetMode
    // makes them do for a click.
    rukovidigitlnvoltmmetrV11->SetDefault(true);
    digitlnvoltmetrV1adigitlnmifrekvence1->SetDefault(false);
    rukovvoltmetrsnulouvlevoadigitlnmifrekvence1->SetDefault(false);
    rukovvoltmetrneboamprmetradigitlnmifrekvencegenertoru1->SetDefault(false);
    Panel2->SetVisible(true);
    Panel4->SetVisible(true);
    Panel3->SetVisible(false);
    Panel9->SetVisible(false);
    Panel10->SetVisible(false);

    // Kept to be written back at close, so that closing leaves the sound
    // card as it was found.
    waveOutGetVolume(nullptr, &SavedVolumes[0]);
    for (UINT device = 1; device <= 5; ++device)
        auxGetVolume(device, &SavedVolumes[device]);

    // Comes last, as a cycle uses the state set above.
    Application->OnIdle = Handler(this, &TForm1::MyIdleEvent);
}

// Relies on FormCreate having filled SavedVolumes, which starts out as zeros; written back, those
// would mute the outputs.
void TForm1::FormClose(TObject*, TCloseAction&)
{
    waveOutSetVolume(nullptr, SavedVolumes[0]);
    for (UINT device : {3u, 2u, 4u, 1u, 5u})
        auxSetVolume(device, SavedVolumes[device]);
}

// The controls keep their places whatever the size of the window.
void TForm1::FormResize(TObject*) {}
