#include "app/FieldCycle.h"

#include "app/Serving.h"

#include "capture/Vzorky.h"
#include "measure/MeasureVariables.h"
#include "platform/WaveWait.h"

#include <memory>

std::optional<TFieldFigures> CycleField;
bool CycleBlockFollows = false;

namespace
{

// The first channel's values of a block, of AmplitudeSeries' 20001.
constexpr std::size_t FirstChannelValues = 10001;

TFieldSettings FieldSettings;
std::unique_ptr<TFieldAnalyser> ProgramAnalyser;
double LastScale = 0; // of the last block analysed

TFieldAnalyser& TheAnalyser()
{
    // The server keeps the span of the blocks handed over to it and looks
    // at it on its own thread; the cycle needs each block alone.
    if (!ProgramAnalyser)
        ProgramAnalyser = std::make_unique<TFieldAnalyser>(FieldSettings, 0);
    return *ProgramAnalyser;
}

} // namespace

void SetFieldSettings(const TFieldSettings& Chosen)
{
    FieldSettings = Chosen;
    ProgramAnalyser.reset();
}

void AnalyseCycleField()
{
    const bool afterBlock = CycleField.has_value();
    CycleField.reset();
    CycleBlockFollows = false;
    if (CaptureOutcome != BlockCaptured) {
        // The server's span ends here too: its spectrum is of no block.
        ServeCycleBlock({}, false, FieldSettings);
        return;
    }
    // The reading is FieldScale times the calibration times the root of
    // the block's sum of squares over all of AmplitudeSeries' values.
    const double scale =
        ReadingScale(FieldScale * CalibrationFactor, FirstChannelValues, SeriesLength);
    // A block follows the last one analysed only where the cycle before
    // had its block too, the driver kept the stream running between, and
    // the scale stayed: blocks of two calibrations are not one field.
    CycleBlockFollows = afterBlock && LastWaveBufferFollows() && scale == LastScale;
    LastScale = scale;
    CycleField =
        TheAnalyser().AddBlock({AmplitudeSeries + 1, FirstChannelValues}, scale, CycleBlockFollows);
    // The server looks at the spectrum on its own thread, from its own
    // copy of the blocks: a look of some 15 ms never holds up a cycle.
    ServeCycleBlock(TheAnalyser().LastBlock(), CycleBlockFollows, FieldSettings);
}
