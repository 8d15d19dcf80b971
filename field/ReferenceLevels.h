// The reference levels of the ICNIRP 2010 guidelines (Health Physics
// 99(6):818-836) for the general public and for workers: the RMS magnetic
// flux density, in uT, from 1 Hz to 10 MHz.
#pragma once

enum class TExposureGroup { Public, Occupational };

// The reference level at Hertz (1 Hz to 10 MHz), in uT RMS.
double ReferenceLevel(TExposureGroup Group, double Hertz);
