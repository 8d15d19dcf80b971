// The measuring cycle's row in the record of readings.
#pragma once

#include <chrono>

// Appends the row of the cycle just ended, when a record is kept, and hands
// it to the server, when the meter serves its readings. A record that fails
// is tried again (see TReadingLog::Append; Now is the steady time of the
// cycle) while the meter goes on measuring. In the window the first failure
// has one box and the rest pass silently; headless, each failure and each
// return of the record is one line on standard error.
void RecordCycle(bool FrequencyMeasured,
                 std::chrono::steady_clock::time_point Now = std::chrono::steady_clock::now());
