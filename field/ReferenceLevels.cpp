#include "field/ReferenceLevels.h"

// The tables give tesla; each piece holds up to and including its upper
// edge. The pieces meet at every edge but one: the public level of 3 kHz
// to 10 MHz is 80/3000 T rounded to 27 uT, 1.25 % above its lower
// neighbour's 26.7 uT.
double ReferenceLevel(TExposureGroup Group, double Hertz)
{
    const double f = Hertz;
    if (Group == TExposureGroup::Public) {
        if (f <= 8)
            return 4e-2 / (f * f) * 1e6;
        if (f <= 25)
            return 5e-3 / f * 1e6;
        if (f <= 400)
            return 200;
        if (f <= 3000)
            return 8e-2 / f * 1e6;
        return 27;
    }
    if (f <= 8)
        return 0.2 / (f * f) * 1e6;
    if (f <= 25)
        return 2.5e-2 / f * 1e6;
    if (f <= 300)
        return 1000;
    if (f <= 3000)
        return 0.3 / f * 1e6;
    return 100;
}
