// The measuring cycle's row in the record of readings.
#pragma once

// Appends the row of the cycle just ended, when a record is kept, and hands
// it to the server, when the meter serves its readings. A write
// that fails ends the record with one box; the meter goes on measuring in
// its window. Headless without a server, the record is all the meter gives:
// it then closes, so that whoever runs it (a service manager) can start it
// again.
void RecordCycle(bool FrequencyMeasured);
// Whether the record was ended by a write that failed.
bool RecordLost();
