/*
 * Tests rising limits in turn, so the first one above the reading decides; NaN fails every test
 * and gives Range5000.
 */
#include "measure/RangeSelection.h"

TDisplayRange RangeOf(double Reading)
{
    if (Reading < 100)
        return Range100;
    if (Reading < 200)
        return Range200;
    if (Reading < 500)
        return Range500;
    if (Reading < 1000)
        return Range1000;
    if (Reading < 2000)
        return Range2000;
    return Range5000;
}
