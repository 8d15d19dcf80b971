// The values of the options that set up the field: --coil-reference HZ,
// --probe coil|flat and --band LO-HI. Each parser gives false and one
// line saying why when the value is refused.
#pragma once

#include "field/FieldSettings.h"

#include <string>
#include <string_view>

// The lowest and highest band edges allowed, in Hz.
inline constexpr double LowestBandEdge = 1;
inline constexpr double HighestBandEdge = 20000;

// A frequency in Hz above 0.
bool ParseCoilReference(std::string_view Text, double& Hertz, std::string& Error);
// "coil" or "flat".
bool ParseProbe(std::string_view Text, TProbe& Probe, std::string& Error);
// LO-HI in Hz, LowestBandEdge <= LO < HI <= HighestBandEdge.
bool ParseBand(std::string_view Text, double& LowHz, double& HighHz, std::string& Error);
