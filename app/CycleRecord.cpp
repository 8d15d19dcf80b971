/*
 * Turns the outcome of one measuring cycle into a row, collected from the globals that the
 * capture, the measurement and the display have left behind. RecordCycle therefore has to run
 * after them in the cycle. The row goes to the server first and to the record after it, and the
 * result of the append decides whether a message is shown.
 */
#include "app/CycleRecord.h"

#include "app/FieldCycle.h"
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
    // Of "  12.5 " the first digit is at 2 and the last at 5, so 5 - 2 + 1 = 4 characters remain.
    const auto first = Text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return Text.substr(first, Text.find_last_not_of(' ') - first + 1);
}

// ShownRange indexes this table, so it has to stay within 0 to 5; 3 gives 1000.
constexpr int FullScale[] = {100, 200, 500, 1000, 2000, 5000};

} // namespace

void RecordCycle(bool FrequencyMeasured, std::chrono::steady_clock::time_point Now)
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
        row.Field = CycleField;
        break;
    // A cycle without a block carries its time, factor and status; the other members stay as
    // TLogRow starts them.
    case DeviceStalled:
        row.Status = TCycleStatus::NoData;
        break;
    case DeviceFailed:
        row.Status = TCycleStatus::DeviceError;
        break;
    }
    ServeCycle(row);
    if (!ReadingLog.Active())
        return;
    std::string reason;
    switch (ReadingLog.Append(row, reason, Now)) {
    case TAppendResult::Written:
    case TAppendResult::Lost:
        return;
    case TAppendResult::Failed:
        // A box waits for its answer and stops the measuring: the window
        // shows one, and later failures and returns only leave their gaps
        // in the times. Headless, each is one line on standard error.
        if (Application->Headless() || ReadingLog.Failures() == 1)
            InfoBox("Záznam měření do souboru " + ReadingLog.Path() + " byl zastaven: " + reason);
        return;
    case TAppendResult::Resumed:
        if (Application->Headless())
            InfoBox("Záznam měření do souboru " + ReadingLog.Path() + " pokračuje");
        return;
    }
}
