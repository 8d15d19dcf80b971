#include "record/ReadingLog.h"

#include "record/RecordName.h"

#include <cstring>

TReadingLog ReadingLog;

bool TReadingLog::Open(const std::string& Name, std::string& Error,
                       std::chrono::system_clock::time_point Now)
{
    const std::string refused = RefusedRecordName(Name);
    if (!refused.empty()) {
        Error = "talvek: --log: " + refused;
        return false;
    }
    Pattern = Name;
    const std::string path = RecordFileName(Name, Now);
    std::string reason;
    if (!OpenFile(path, reason)) {
        Error = "talvek: " + reason;
        return false;
    }
    return true;
}

bool TReadingLog::OpenFile(const std::string& Path, std::string& Reason)
{
    File.Close();
    FilePath = Path;
    std::string reason;
    if (!File.Open(Path, reason)) {
        Reason = "cannot open the log file " + Path + ": " + reason;
        return false;
    }
    // Rows are only ever added to a record of the same columns.
    const std::string start = File.FirstBytes(std::strlen(LogHeader));
    if (!start.empty() && start != LogHeader) {
        File.Close();
        Reason = "the log file " + Path + " holds something else than a record of " +
                 "readings (its first line is not the header \"" +
                 std::string(LogHeader, std::strlen(LogHeader) - 2) + "\")";
        return false;
    }
    HeaderDue = start.empty();
    return true;
}

bool TReadingLog::Append(const TLogRow& Row, std::string& Reason)
{
    if (RecordNameHasFields(Pattern)) {
        const std::string path = RecordFileName(Pattern, Row.Time);
        if (path != FilePath && !OpenFile(path, Reason))
            return false;
    }
    if (HeaderDue && !File.Write(LogHeader, Reason)) {
        File.Close();
        return false;
    }
    HeaderDue = false;
    if (!File.Write(FormatLogRow(Row), Reason)) {
        File.Close();
        return false;
    }
    return true;
}
