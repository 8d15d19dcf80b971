// The record of the measurement: one CSV row per measuring cycle, appended
// to a file that keeps every whole row, whatever ends the program.
#pragma once

#include "platform/AppendFile.h"

#include <chrono>
#include <string>

enum class TCycleStatus { Ok, NoData, DeviceError };

// One measuring cycle as recorded. Reading to Frequency are recorded only
// for a cycle whose block came (Ok).
struct TLogRow {
    std::chrono::system_clock::time_point Time; // the end of the block
    TCycleStatus Status = TCycleStatus::Ok;
    double Reading = 0;
    std::string Shown;     // the digits, blanks dropped
    std::string Unit;      // "mT", "~mV" or "~V"
    int Range = 0;         // full scale, 100 to 5000
    std::string Frequency; // the frequency panel's caption; empty where none was measured
    double Calibration = 1.0;
};

inline constexpr const char* LogHeader =
    "time,reading,shown,unit,range,frequency,calibration,status\r\n";

// Local time with milliseconds and the distance from UTC:
// 2026-12-16T10:15:02.347+01:00.
std::string FormatLogTime(std::chrono::system_clock::time_point Time);
// One row, CRLF included; numbers with a full stop whatever the locale.
std::string FormatLogRow(const TLogRow& Row);

class TReadingLog
{
public:
    // Opens the record at Path ("-": standard output). False, with one line
    // naming the file and the reason, when it cannot be opened or holds
    // something other than a record of this kind.
    bool Open(const std::string& Path, std::string& Error);
    bool Active() const { return File.IsOpen(); }
    const std::string& Path() const { return FilePath; }
    // Appends the row, after the header where the file was new or empty.
    // False, with the reason, when a write failed: the record is then
    // closed, with every row before the failure in it.
    bool Append(const TLogRow& Row, std::string& Reason);
    void Close() { File.Close(); }

private:
    TAppendFile File;
    std::string FilePath;
    bool HeaderDue = false;
};

// The program's record; not active unless one was asked for at start.
extern TReadingLog ReadingLog;
