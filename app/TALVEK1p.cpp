#include "app/TALVEK1p.h"

#include "measure/MeasureVariables.h"

TForm1* Form1 = nullptr;

TForm1::TForm1()
{
    SetCaption("TALVEK-TESLAMETR pro zvukovou kartu AUDIGI vstup LINE IN VORNHALL");
    SetBounds(279, 256, 791, 546);
    SetClientSize(791, 546);
    SetColor(0x000000);
    OnCreate = Handler(this, &TForm1::FormCreate);
    OnClose = Handler(this, &TForm1::FormClose);
    OnResize = Handler(this, &TForm1::FormResize);
}

void TForm1::FormCreate(TObject*)
{
    CalibrationFactor = 1.0;
    Application->OnIdle = Handler(this, &TForm1::MyIdleEvent);
}

void TForm1::FormClose(TObject*, TCloseAction&) {}

void TForm1::FormResize(TObject*) {}
