// What the command line asks of the start: a record of the readings (opened
// while the command line is read), the calibration, the display mode and
// how the field is taken. Without options the meter starts as the window is
// laid out.
#pragma once

#include "field/FieldSettings.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct TStartOptions {
    std::optional<int> Calibration; // the calibration bar's position, 50 to 150
    std::string Mode;               // a display mode's name; empty: as laid out
    bool Headless = false;          // measure with no window, boxes on standard error
    TFieldSettings Field{};         // --coil-reference, --probe, --band
};

// The bar's position for a factor of 0.50 to 1.50 written with at most two
// decimals ("1", "1.5", "1.07"); nothing for any other text.
std::optional<int> CalibrationPosition(const std::string& Text);

// Reads the command line (the program's name first) and opens the record it
// asks for. -1: go on and start the meter. Otherwise the exit code: 0 after
// --help or --version (printed to Out), 2 after a refused option, value or
// record (one line naming it, and the usage, to Err).
int ReadCommandLine(const std::vector<std::string>& Arguments, TStartOptions& Options,
                    std::ostream& Out, std::ostream& Err);

// Sets Form1's calibration bar and display mode as if the user had moved the
// bar there and clicked the mode's menu item, and the field's settings.
void ApplyStartOptions(const TStartOptions& Options);
