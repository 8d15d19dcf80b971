#include "app/CycleRecord.h"

#include "app/Serving.h"
#include "app/TALVEK1p.h"
#include "capture/Vzorky.h"
#include "display/DisplayVariables.h"
#include "measure/MeasureVariables.h"
#include "record/ReadingLog.h"

namespace
{

std::string Trimmed(const std::string& Text)
{
    const auto first = Text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return Text.substr(first, Text.find_last_not_of(' ') - first + 1);
}

constexpr int FullScale[] = {100, 200, 500, 1000, 2000, 5000};

bool Lost = false;

} // namespace

void RecordCycle(bool FrequencyMeasured)
{
    if (!ReadingLog.Active() && !Serving())
        return;
    TLogRow row;
    row.Time = CaptureTime;
    row.Calibration = CalibrationFactor;
    switch (CaptureOutcome) {
    case BlockCaptured:
        row.Status = TCycleStatus::Ok;
        row.Reading = Reading;
        row.Shown = Trimmed(ShownDigits);
        row.Unit = ShownUnit;
        row.Range = FullScale[ShownRange];
        if (FrequencyMeasured)
            row.Frequency = Trimmed(Form1->Panel9->Caption());
        break;
    case DeviceStalled:
        row.Status = TCycleStatus::NoData;
        break;
    case DeviceFailed:
        row.Status = TCycleStatus::DeviceError;
        break;
    }
    // The server gets the row first: a failed write may end the program.
    ServeCycle(row);
    std::string reason;
    if (!ReadingLog.Active() || ReadingLog.Append(row, reason))
        return;
    Lost = true;
    InfoBox("Záznam měření do souboru " + ReadingLog.Path() + " byl zastaven: " + reason);
    if (Application->Headless() && !Serving())
        Form1->Close();
}

bool RecordLost()
{
    return Lost;
}
