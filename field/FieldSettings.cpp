/*
 * Selects and weighs components by frequency: with a 50 Hz reference, a coil's 100 Hz tone counts
 * half.
 */
#include "field/FieldSettings.h"

bool InBand(const TFieldSettings& Settings, double Hertz)
{
    return Hertz >= Settings.BandLowHz && Hertz <= Settings.BandHighHz;
}

double FieldWeight(const TFieldSettings& Settings, double Hertz)
{
    return Settings.Probe == TProbe::Coil ? Settings.ReferenceHz / Hertz : 1.0;
}
