// The six display ranges, named by their full-scale values.
#pragma once

enum TDisplayRange { Range100, Range200, Range500, Range1000, Range2000, Range5000 };

// The range whose full scale the reading lies below and whose lower
// neighbour's full scale it reaches; a reading equal to a limit belongs to
// the higher range. Readings of 2000 and more (at most 4230.81) go to 5000.
TDisplayRange RangeOf(double Reading);
