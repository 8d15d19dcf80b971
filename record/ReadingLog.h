// The record of the measurement: one CSV row per measuring cycle, appended
// to a file that keeps every whole row, whatever ends the program.
#pragma once

#include "field/FieldFigures.h"
#include "platform/AppendFile.h"

#include <chrono>
#include <optional>
#include <string>

enum class TCycleStatus { Ok, NoData, DeviceError };

// One measuring cycle as recorded. Reading to Frequency, and the field, are
// recorded only for a cycle whose block came (Ok).
struct TLogRow {
    std::chrono::system_clock::time_point Time; // the end of the block
    TCycleStatus Status = TCycleStatus::Ok;
    double Reading = 0;
    std::string Shown;     // the digits, blanks dropped
    std::string Unit;      // "mT", "~mV" or "~V"
    int Range = 0;         // full scale, 100 to 5000
    std::string Frequency; // the frequency panel's caption; empty where none was measured
    double Calibration = 1.0;
    // The field analysis of the block (field/); none without a block.
    std::optional<TFieldFigures> Field;
};

// The columns of a record: the eight of the instrument's own, which a
// record begun before the field analysis keeps; the field's five after
// them, which a record begun before the overload and the weighted peak
// keeps; or those three after all of them.
enum class TLogColumns { Eight, WithField, WithWeightedPeak };

inline constexpr const char* EightColumnLogHeader =
    "time,reading,shown,unit,range,frequency,calibration,status\r\n";
inline constexpr const char* FieldLogHeader =
    "time,reading,shown,unit,range,frequency,calibration,status,"
    "field,fundamental,thd,exposure_public,exposure_occupational\r\n";
inline constexpr const char* LogHeader =
    "time,reading,shown,unit,range,frequency,calibration,status,"
    "field,fundamental,thd,exposure_public,exposure_occupational,"
    "overrange,exposure_public_wpm,exposure_occupational_wpm\r\n";

// The status as the record words it: "ok", "no-data", "device-error".
const char* CycleStatusText(TCycleStatus Status);

// Local time with milliseconds and the distance from UTC:
// 2026-12-16T10:15:02.347+01:00.
std::string FormatLogTime(std::chrono::system_clock::time_point Time);
// One row, CRLF included; numbers with a full stop whatever the locale.
// The field's columns: field in uT, fundamental in Hz, THD and the two
// exposure indices as ratios; empty without a block, the fundamental and
// THD also without a tone. Then overrange (1 where the block reached an end
// of the card's range, else 0) and the two weighted-peak indices, empty
// without a block.
std::string FormatLogRow(const TLogRow& Row, TLogColumns Columns = TLogColumns::WithWeightedPeak);

// What became of a row handed to the record.
enum class TAppendResult {
    Written, // the row is in the file
    Failed,  // the record failed with this row, which is lost
    Lost,    // the record is still failing: the row is lost
    Resumed, // the row is the first in a file after a failure
};

class TReadingLog
{
public:
    // A failed record is tried again this often, and with each new file
    // name.
    static constexpr std::chrono::seconds RetryEvery{10};

    // Opens the record named Name ("-": standard output), whose date and
    // hour fields are those of Now. False, with one line naming the fault,
    // when the name holds a field it cannot, or the file cannot be opened
    // or holds something other than a record of this kind.
    bool Open(const std::string& Name, std::string& Error,
              std::chrono::system_clock::time_point Now = std::chrono::system_clock::now());
    // Whether a record is kept: opened and not closed, failing or not.
    bool Active() const { return Kept; }
    // The file the last row went to or should have gone to, or the next row
    // goes to.
    const std::string& Path() const { return FilePath; }
    // Appends the row, after the header where the file is new or empty, to
    // the file that the row's own time names: a new day or hour starts a
    // new file. A file that already holds a record goes on in its own
    // columns (a record of eight, begun before the field analysis, in those
    // eight); a new or emptied one has all of them. A file deleted, renamed
    // or replaced since the last row is made anew at its name (a log
    // rotation). When that file cannot be
    // opened or a write fails, the row is lost (Failed, with the reason) and
    // so are the rows after it (Lost) until a try at the file, due RetryEvery
    // after the last one (Now, a steady time) or at once for a new file
    // name, takes a row again (Resumed). Every row written stays whole.
    TAppendResult
    Append(const TLogRow& Row, std::string& Reason,
           std::chrono::steady_clock::time_point Now = std::chrono::steady_clock::now());
    // How often the record has failed since it was opened.
    int Failures() const { return FailureCount; }
    void Close();

private:
    bool OpenFile(const std::string& Path, std::string& Reason);
    bool Write(const TLogRow& Row, std::string& Reason);

    TAppendFile File;
    std::string Pattern;
    std::string FilePath;
    bool Kept = false;
    bool HeaderDue = false;
    TLogColumns Columns = TLogColumns::WithWeightedPeak; // of the file open
    bool Down = false;                                   // failed, and not written to since
    int FailureCount = 0;
    std::chrono::steady_clock::time_point RetryAt;
};

// The program's record; not active unless one was asked for at start.
extern TReadingLog ReadingLog;
