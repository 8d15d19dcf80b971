// Reading the record of readings that the real program wrote.
#pragma once

#include <string>
#include <vector>

// The eight columns of every record, and the field's after them in a
// record begun with them.
enum RecordColumn {
    Time,
    ReadingColumn,
    Shown,
    Unit,
    Range,
    Frequency,
    Calibration,
    Status,
    FieldColumn,
    Fundamental,
    Thd,
    ExposurePublic,
    ExposureOccupational,
    Overrange,
    ExposurePublicWpm,
    ExposureOccupationalWpm,
};
using RecordRow = std::vector<std::string>;

// The rows of a record after its one header, of the eight columns or of
// all sixteen. Every line must be whole (ended by CRLF, with all the
// header's fields); a test fails where one is not.
std::vector<RecordRow> RowsOf(const std::string& Text);
std::string Contents(const std::string& Path);
// Milliseconds since the epoch of a time field (2026-12-16T10:15:02.347+01:00);
// -1 when it is not one.
long long Milliseconds(const std::string& Time);
// What a square wave of this amplitude reads, computed as the meter does,
// when Values of the block's 10001 values of the first channel carry it
// (the rest are 0).
double SquareReading(int Amplitude, long double Calibration = 1.0L, int Values = 10001);
// A row of a fed square wave in the 100 range shows its own reading in whole
// millitesla. A block the source delivered whole reads exactly Computed;
// under load a block may read less (seen in sanitized PipeWire runs: 49 for
// 50, 53 for 54), never more. True for a bit-exact row.
bool ExpectSquareRow(const RecordRow& Row, double Computed, std::size_t Index);
