// The measuring cycle's row in the record of readings.
#pragma once

// Appends the row of the cycle just ended, when a record is kept. A write
// that fails ends the record with one box; the meter goes on measuring.
void RecordCycle(bool FrequencyMeasured);
