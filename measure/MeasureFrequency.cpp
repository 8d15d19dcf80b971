#include "app/TALVEK1p.h"
#include "display/DigitText.h"
#include "measure/MeasureVariables.h"

#include <cmath>

std::int32_t SmoothedSeries[SeriesLength + 1];
std::uint16_t SeriesStart;
std::int32_t SmoothingDivisor;
double EdgeDivisor;
std::uint16_t EdgeStep;
std::uint16_t EdgeSkip;
std::uint16_t EdgeBegin;
std::uint16_t EdgeEnd;
double MeasuredFrequency;
double ShownFrequency;

namespace
{

constexpr int LastEdge = 19999; // the edge search ends here

// The smoothed series with 0 before its first and past its last index.
std::int32_t Smoothed(int Index)
{
    return Index >= 1 && Index <= SeriesLength ? SmoothedSeries[Index] : 0;
}

// A frequency as four characters and "Hz".
std::string Hertz(long double Value)
{
    return ConvertFixed(Value, 4, 0) + "Hz";
}

} // namespace

void TForm1::ChooseEdgeDivisor()
{
    if (PeakAmplitude < 900)
        EdgeDivisor = 10;
    else if (PeakAmplitude < 1750)
        EdgeDivisor = 5;
    else if (PeakAmplitude < 4500)
        EdgeDivisor = 2;
    else if (PeakAmplitude < 9000)
        EdgeDivisor = 1;
    else if (PeakAmplitude < 18000)
        EdgeDivisor = 0.5;
    else if (PeakAmplitude < 32768)
        EdgeDivisor = 0.2;
    else
        EdgeDivisor = 0.1;
}

void TForm1::FindFirstPositive()
{
    for (int j = 1; j <= SeriesLength; ++j)
        if (AmplitudeSeries[j] > 0) {
            SeriesStart = static_cast<std::uint16_t>(j);
            SmoothedSeries[j] = AmplitudeSeries[j];
            return;
        }
}

// Negative samples set the smoothed value to zero at once; every other
// sample moves it 1/d of the way towards the sample: x/d + y - y/d, cut
// towards zero. With d a power of two (16 or 8) every term is exact in a
// double, and so is the same value formed as x (1/d) + y (1 - 1/d), which
// keeps the slow division off the chain from one value to the next.
void TForm1::SmoothSeries()
{
    const double share = 1.0 / SmoothingDivisor;
    const double keep = 1.0 - share;
    double y = Smoothed(SeriesStart);
    for (int j = SeriesStart + 1; j <= SeriesLength; ++j) {
        const std::int32_t x = AmplitudeSeries[j];
        SmoothedSeries[j] = x < 0 ? 0 : static_cast<std::int32_t>(x * share + y * keep);
        y = SmoothedSeries[j];
    }
}

void TForm1::MeasureHalfPeriod()
{
    // The quotient in extended precision: 1/0.2 and 1/0.1 come out just
    // below 5 and 10, so those values are not low. The smoothed values are
    // whole numbers: the largest low one is the quotient cut down.
    const auto highestLow =
        static_cast<std::int32_t>(std::floor(1.0L / static_cast<long double>(EdgeDivisor)));
    EdgeBegin = LastEdge;
    for (int j = SeriesStart; j <= LastEdge; ++j) {
        const std::int32_t a = Smoothed(j);
        if (a <= highestLow && Smoothed(j + EdgeStep) > a && Smoothed(j + 2 * EdgeStep) > a) {
            EdgeBegin = static_cast<std::uint16_t>(j);
            break;
        }
    }
    for (int k = EdgeBegin + 1 + EdgeSkip;; ++k) {
        if (Smoothed(k) == 0) {
            EdgeEnd = static_cast<std::uint16_t>(k + 1);
            break;
        }
        if (k >= LastEdge) {
            EdgeEnd = LastEdge + 1;
            break;
        }
    }
    MeasuredFrequency = static_cast<double>(22050.0L / (EdgeEnd - EdgeBegin));
}

void TForm1::MeasureFrequency()
{
    ChooseEdgeDivisor();

    EdgeStep = 3;
    EdgeSkip = 95;
    SmoothingDivisor = 16;
    FindFirstPositive();
    Panel9->SetVisible(true);
    SmoothSeries();
    MeasureHalfPeriod();
    ShownFrequency = MeasuredFrequency;
    if (ShownFrequency < 8)
        return;
    if (ShownFrequency <= 100) {
        Panel9->SetCaption(Hertz(RoundHalfEven(ShownFrequency)));
        return;
    }

    // Above 100 Hz: a finer look at the same block.
    EdgeStep = 1;
    EdgeSkip = 5;
    SmoothingDivisor = 8;
    FindFirstPositive();
    SmoothSeries();
    MeasureHalfPeriod();
    ShownFrequency = MeasuredFrequency;
    if (ShownFrequency > 700)
        ShownFrequency = static_cast<double>(ShownFrequency * 1.04L);
    if (ShownFrequency > 1500)
        Panel9->SetCaption("f>fmax");
    else
        Panel9->SetCaption(Hertz(10 * RoundHalfEven(ShownFrequency / 10.0L)));
}
