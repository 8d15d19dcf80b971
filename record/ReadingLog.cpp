#include "record/ReadingLog.h"

#include <cstring>

TReadingLog ReadingLog;

bool TReadingLog::Open(const std::string& Path, std::string& Error)
{
    std::string reason;
    if (!File.Open(Path, reason)) {
        Error = "talvek: cannot open the log file " + Path + ": " + reason;
        return false;
    }
    // Rows are only ever added to a record of the same columns.
    const std::string start = File.FirstBytes(std::strlen(LogHeader));
    if (!start.empty() && start != LogHeader) {
        File.Close();
        Error = "talvek: the log file " + Path + " holds something else than a record of " +
                "readings (its first line is not the header \"" +
                std::string(LogHeader, std::strlen(LogHeader) - 2) + "\")";
        return false;
    }
    FilePath = Path;
    HeaderDue = start.empty();
    return true;
}

bool TReadingLog::Append(const TLogRow& Row, std::string& Reason)
{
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
