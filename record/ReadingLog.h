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

// The status as the record words it: "ok", "no-data", "device-error".
const char* CycleStatusText(TCycleStatus Status);

// Local time with milliseconds and the distance from UTC:
// 2026-12-16T10:15:02.347+01:00.
std::string FormatLogTime(std::chrono::system_clock::time_point Time);
// One row, CRLF included; numbers with a full stop whatever the locale.
std::string FormatLogRow(const TLogRow& Row);

class TReadingLog
{
public:
    // Opens the record named Name ("-": standard output), whose date and
    // hour fields are those of Now. False, with one line naming the fault,
    // when the name holds a field it cannot, or the file cannot be opened
    // or holds something other than a record of this kind.
    bool Open(const std::string& Name, std::string& Error,
              std::chrono::system_clock::time_point Now = std::chrono::system_clock::now());
    bool Active() const { return File.IsOpen(); }
    // The file the last row went to, or the next row goes to.
    const std::string& Path() const { return FilePath; }
    // Appends the row, after the header where the file was new or empty,
    // to the file that the row's own time names: a new day or hour starts
    // a new file. False, with the reason, when that file cannot be opened
    // or a write failed: the record is then closed, with every row before
    // the failure in it.
    bool Append(const TLogRow& Row, std::string& Reason);
    void Close() { File.Close(); }

private:
    bool OpenFile(const std::string& Path, std::string& Reason);

    TAppendFile File;
    std::string Pattern;
    std::string FilePath;
    bool HeaderDue = false;
};

// The program's record; not active unless one was asked for at start.
extern TReadingLog ReadingLog;
