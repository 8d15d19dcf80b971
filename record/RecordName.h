// The record's file name may hold the date and the hour, so that a long run
// writes one file a day or an hour instead of one that grows without end.
#pragma once

#include <chrono>
#include <string>

// Empty where Pattern is a name the record accepts: its only fields are
// %Y (year), %m (month), %d (day), %H (hour) and %% (a percent sign). Any
// other field, or a lone % at the end, gives the reason it is refused: a
// typo such as %S would start a new file every second.
std::string RefusedRecordName(const std::string& Pattern);

// Whether the name changes with the time at all.
bool RecordNameHasFields(const std::string& Pattern);

// The file name for a row stamped Time, in local time.
std::string RecordFileName(const std::string& Pattern, std::chrono::system_clock::time_point Time);
