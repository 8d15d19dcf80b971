// Arbitrary blocks and calibration positions, one after another, through
// the amplitude and frequency measurement and the presenters, with the
// invariants that must hold whatever the sound card delivers.
//
// Input: records of 1 + 40002 bytes: the scroll bar's position (50 + byte
// mod 101) and a block as the recorder stores it; a short last record is
// padded with zeros.
#include "app/TALVEK1p.h"
#include "capture/Vzorky.h"
#include "display/DisplayVariables.h"
#include "measure/MeasureVariables.h"
#include "measure/RangeSelection.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

constexpr size_t RecordBytes = 1 + BlockBytes;

void Require(bool Holds, const char* What)
{
    if (!Holds) {
        std::fprintf(stderr, "invariant broken: %s\n", What);
        std::abort();
    }
}

bool FrequencyText(const std::string& Text)
{
    if (Text == "f>fmax")
        return true;
    if (Text.size() != 6 || Text.substr(4) != "Hz")
        return false;
    for (char c : Text.substr(0, 4))
        if (c != ' ' && (c < '0' || c > '9'))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    StartPlatform(*argc, *argv);
    Application->CreateForm(Form1);
    Form1->rukovvoltmetrsnulouvlevoadigitlnmifrekvence1Click(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size)
{
    for (size_t offset = 0; offset < Size; offset += RecordBytes) {
        const size_t take = std::min(RecordBytes, Size - offset);
        Form1->ScrollBar1->SetPosition(50 + Data[offset] % 101);
        std::memset(SampleStore, 0, BlockBytes);
        std::memcpy(SampleStore, Data + offset + 1, take - 1);

        Form1->MeasureAmplitude();
        Form1->MeasureFrequency();

        Require(PeakAmplitude <= 32768, "PeakAmplitude <= 32768");
        Require(Reading >= 0 && Reading < 5000, "reading below 5000");
        int ranges = 0;
        for (int r = 0; r < 6; ++r)
            ranges += ScaleDrawn[r];
        Require(ranges == 1 && ScaleDrawn[RangeOf(Reading)] == 1, "one range, the reading's");
        Require(NeedleShown == NeedleTarget && NeedleTarget >= 0 && NeedleTarget <= 800,
                "needle on the scale");
        for (int j = 1; j <= SeriesLength; ++j)
            Require(SmoothedSeries[j] >= 0 && SmoothedSeries[j] <= 32767,
                    "smoothed value in range");
        for (int k = 10002; k <= SeriesLength; ++k)
            Require(AmplitudeSeries[k] == 0, "series beyond the block is zero");
        Require(EdgeBegin <= 19999, "EdgeBegin <= 19999");
        Require(EdgeEnd > EdgeBegin, "EdgeEnd past EdgeBegin");
        Require(SeriesStart <= SeriesLength, "SeriesStart within the series");
        const std::string frequency = Form1->Panel9->Caption();
        Require(frequency == "10000Hz" || FrequencyText(frequency), "frequency text");
        for (int w = 20001; w < SampleStoreWords; ++w)
            Require(SampleStore[w] == 0, "words past the block stay zero");
    }
    return 0;
}
