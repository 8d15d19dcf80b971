#include "record/ReadingLog.h"

#include "record/RecordName.h"

#include <cstring>

TReadingLog ReadingLog;

bool TReadingLog::Open(const std::string& Name, std::string& Error,
                       std::chrono::system_clock::time_point Now)
{
    Close();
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
    Kept = true;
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
    // Rows are only ever added to a record of the same columns: one begun
    // with fewer columns goes on in them.
    const std::string start = File.FirstBytes(std::strlen(LogHeader));
    const auto begins = [&](const char* Header) { return start.rfind(Header, 0) == 0; };
    if (start.empty() || begins(LogHeader)) {
        Columns = TLogColumns::WithWeightedPeak;
    } else if (begins(FieldLogHeader)) {
        Columns = TLogColumns::WithField;
    } else if (begins(EightColumnLogHeader)) {
        Columns = TLogColumns::Eight;
    } else {
        File.Close();
        Reason = "the log file " + Path + " holds something else than a record of " +
                 "readings (its first line is not the header \"" +
                 std::string(LogHeader, std::strlen(LogHeader) - 2) + "\")";
        return false;
    }
    HeaderDue = start.empty();
    return true;
}

bool TReadingLog::Write(const TLogRow& Row, std::string& Reason)
{
    // A file that another program cut short (a rotation by copying) starts
    // again with the header, or the next start would refuse it: a new file,
    // with all the columns.
    if (!HeaderDue && File.IsEmpty()) {
        HeaderDue = true;
        Columns = TLogColumns::WithWeightedPeak;
    }
    // One write: a file never keeps a header without the row it came with.
    const std::string row = FormatLogRow(Row, Columns);
    if (!File.Write(HeaderDue ? LogHeader + row : row, Reason)) {
        File.Close();
        return false;
    }
    HeaderDue = false;
    return true;
}

TAppendResult TReadingLog::Append(const TLogRow& Row, std::string& Reason,
                                  std::chrono::steady_clock::time_point Now)
{
    const std::string path =
        RecordNameHasFields(Pattern) ? RecordFileName(Pattern, Row.Time) : FilePath;
    if (Down && path == FilePath && Now < RetryAt)
        return TAppendResult::Lost;
    // One look at the name per row: rows go on into a file that was deleted
    // or renamed only for nobody to read them.
    const bool kept = File.IsOpen() && path == FilePath && File.IsAt(path);
    if ((kept || OpenFile(path, Reason)) && Write(Row, Reason)) {
        const bool resumed = Down;
        Down = false;
        return resumed ? TAppendResult::Resumed : TAppendResult::Written;
    }
    File.Close();
    RetryAt = Now + RetryEvery;
    if (Down)
        return TAppendResult::Lost;
    Down = true;
    ++FailureCount;
    return TAppendResult::Failed;
}

void TReadingLog::Close()
{
    File.Close();
    Kept = false;
    Down = false;
    FailureCount = 0;
}
