#include "app/CycleRecord.h"
#include "app/FieldCycle.h"
#include "app/TALVEK1p.h"
#include "capture/Vzorky.h"

namespace
{

// Set while a cycle runs. The message boxes of a capture run a loop that
// does idle processing too; a call from there must not start a second
// recording inside the first.
bool CycleRunning = false;

struct CycleScope {
    CycleScope() { CycleRunning = true; }
    ~CycleScope() { CycleRunning = false; }
};

} // namespace

void TForm1::MyIdleEvent(TObject*, bool& Done)
{
    if (CycleRunning)
        return;
    CycleScope cycle;
    CaptureBlock();
    MeasureAmplitude();
    AnalyseCycleField();
    bool frequencyMeasured = false;
    if (digitlnvoltmetrV1adigitlnmifrekvence1->Default() && GeneratorMode == 0) {
        MeasureFrequency();
        frequencyMeasured = true;
    }
    if (rukovvoltmetrsnulouvlevoadigitlnmifrekvence1->Default() && GeneratorMode == 0) {
        MeasureFrequency();
        frequencyMeasured = true;
    }
    RecordCycle(frequencyMeasured);
    Done = false;
}
