// The main window of the instrument.
#pragma once

#include "platform/Application.h"
#include "platform/Form.h"

class TForm1 : public TForm
{
public:
    TForm1();

    void FormCreate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormResize(TObject* Sender);
    // One measuring cycle per call.
    void MyIdleEvent(TObject* Sender, bool& Done);

    void MeasureAmplitude();
    void ShowRange100();
    void ShowRange200();
    void ShowRange500();
    void ShowRange1000();
    void ShowRange2000();
    void ShowRange5000();
};

extern TForm1* Form1;
