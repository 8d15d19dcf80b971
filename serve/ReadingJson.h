// The JSON texts of the server's answers. A cycle and the history are
// written straight into their text, value by value as nlohmann::json
// writes them, so that the longest answer never exists as a tree of
// values besides its text.
#pragma once

#include "serve/ReadingHistory.h"

#include <cstddef>
#include <string>
#include <vector>

// One cycle, with the record's columns as keys:
// {"time": "2026-12-16T10:15:02.347+01:00", "reading": 50.01, "shown": "50",
//  "unit": "mT", "range": 100, "frequency": "50Hz", "calibration": 1.07,
//  "status": "ok", "field": 50.02, "fundamental": 50.0, "thd": 0.012,
//  "exposure": {"icnirp2010_public": 0.25, "icnirp2010_occupational": 0.05}}
// A cycle without a block has null reading, range and frequency, empty
// shown and unit, and null field, fundamental, thd and exposure; a cycle
// that measured no frequency has a null frequency, a block without a tone
// a null fundamental and thd.
std::string CycleJson(const TLogRow& Row);

// {"cycles": [cycle, ...], "minutes": [minute, ...]}, a minute being
// {"time": its start, "min": ..., "mean": ..., "max": ..., "cycles": n,
//  "good": n}, with null min, mean and max where no cycle gave a reading.
// Its text takes HistoryJsonBound bytes of memory.
std::string HistoryJson(const std::vector<TLogRow>& Rows,
                        const std::vector<TMinuteAggregate>& Minutes);

// The most bytes that HistoryJson of these rows and minutes can be, told
// without writing them (a number counts as its longest text): a server
// can refuse an answer that it has no room for before making it.
std::size_t HistoryJsonBound(const std::vector<TLogRow>& Rows,
                             const std::vector<TMinuteAggregate>& Minutes);

// {"since_start": summary, "last_minute": summary, "last_hour": summary,
//  "counts": {"ok": n, "no-data": n, "device-error": n}}, a summary being
// {"min", "mean", "max", "good_share", "cycles", "good"}.
std::string StatisticsJson(const TReadingHistory& History);
