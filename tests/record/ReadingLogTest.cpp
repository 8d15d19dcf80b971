#include "record/ReadingLog.h"
#include "record/RecordName.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace
{

using namespace std::chrono;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
constexpr auto Written = TAppendResult::Written;
constexpr auto Failed = TAppendResult::Failed;
constexpr auto Lost = TAppendResult::Lost;
constexpr auto Resumed = TAppendResult::Resumed;

system_clock::time_point Utc(int Year, int Month, int Day, int Hour, int Minute, int Second,
                             int Milliseconds)
{
    const sys_days day = year{Year} / Month / Day;
    return system_clock::time_point(day) + hours{Hour} + minutes{Minute} + seconds{Second} +
           milliseconds{Milliseconds};
}

class TimeZone
{
public:
    explicit TimeZone(const char* Zone)
    {
        const char* old = std::getenv("TZ");
        Saved = old ? old : "";
        HadOne = old != nullptr;
        setenv("TZ", Zone, 1);
        tzset();
    }
    ~TimeZone()
    {
        if (HadOne)
            setenv("TZ", Saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string Saved;
    bool HadOne;
};

struct TimeCase {
    const char* Zone;
    system_clock::time_point Time;
    const char* Text;
};

TEST(LogTime, LocalTimeWithMillisecondsAndTheDistanceFromUtc)
{
    const TimeCase cases[] = {
        {"Europe/Prague", Utc(2026, 12, 16, 9, 15, 2, 347), "2026-12-16T10:15:02.347+01:00"},
        {"Europe/Prague", Utc(2026, 7, 1, 22, 0, 0, 5), "2026-07-02T00:00:00.005+02:00"},
        {"America/St_Johns", Utc(2026, 1, 1, 2, 0, 0, 999), "2025-12-31T22:30:00.999-03:30"},
        {"UTC", Utc(2026, 3, 29, 0, 59, 59, 0), "2026-03-29T00:59:59.000+00:00"},
    };
    for (const TimeCase& c : cases) {
        TimeZone zone(c.Zone);
        EXPECT_EQ(FormatLogTime(c.Time), c.Text) << c.Zone;
    }
}

TLogRow MeasuredRow()
{
    TLogRow row;
    row.Time = Utc(2026, 12, 16, 9, 15, 2, 347);
    row.Reading = 50.012345678901234;
    row.Shown = "50";
    row.Unit = "mT";
    row.Range = 100;
    row.Calibration = 1.07;
    return row;
}

TEST(LogRow, ColumnsOfAMeasuredAndOfAFailedCycle)
{
    TimeZone zone("Europe/Prague");
    TLogRow row = MeasuredRow();
    EXPECT_EQ(FormatLogRow(row),
              "2026-12-16T10:15:02.347+01:00,50.012345678901234,50,mT,100,,1.07,ok,,,,,,,,\r\n");
    row.Frequency = "50Hz";
    row.Shown = "0.350";
    row.Unit = "~V";
    row.Range = 500;
    EXPECT_EQ(FormatLogRow(row, TLogColumns::Eight),
              "2026-12-16T10:15:02.347+01:00,50.012345678901234,0.350,~V,500,50Hz,1.07,ok\r\n");
    // A field with the separator in it is quoted.
    row.Frequency = "f>fmax, \"x\"";
    EXPECT_NE(FormatLogRow(row).find(",\"f>fmax, \"\"x\"\"\","), std::string::npos);

    for (auto [status, text] : {std::pair{TCycleStatus::NoData, "no-data"},
                                std::pair{TCycleStatus::DeviceError, "device-error"}}) {
        row.Status = status;
        EXPECT_EQ(FormatLogRow(row),
                  std::string("2026-12-16T10:15:02.347+01:00,,,,,,1.07,") + text + ",,,,,,,,\r\n");
        EXPECT_EQ(FormatLogRow(row, TLogColumns::Eight),
                  std::string("2026-12-16T10:15:02.347+01:00,,,,,,1.07,") + text + "\r\n");
    }
}

TFieldFigures MainsWithItsThird()
{
    TFieldFigures field;
    field.Field = 101.98039027185569;
    field.Components = {{49.998, 100}, {149.994, 20}};
    field.Fundamental = 49.998;
    field.Thd = 0.2;
    field.ExposurePublic = 0.6;
    field.ExposureOccupational = 0.12;
    field.ExposurePublicWpm = 0.45573401;
    field.ExposureOccupationalWpm = 0.091146802;
    return field;
}

TEST(LogRow, TheFieldsColumnsAfterTheEight)
{
    TimeZone zone("Europe/Prague");
    const std::string eight = "2026-12-16T10:15:02.347+01:00,50.012345678901234,50,mT,100,,1.07,ok";
    TLogRow row = MeasuredRow();
    row.Field = MainsWithItsThird();
    TFieldFigures silence;
    silence.Field = 0.0125;
    TLogRow quiet = MeasuredRow();
    quiet.Field = silence;
    TLogRow failed = row;
    failed.Status = TCycleStatus::NoData;
    TLogRow cut = row;
    cut.Field->Overrange = true;
    // The figures to six significant digits; overrange 0 or 1.
    const std::pair<TLogRow, std::string> cases[] = {
        {row, eight + ",101.98,49.998,0.2,0.6,0.12,0,0.455734,0.0911468\r\n"},
        {cut, eight + ",101.98,49.998,0.2,0.6,0.12,1,0.455734,0.0911468\r\n"},
        {quiet, eight + ",0.0125,,,0,0,0,0,0\r\n"},
        {failed, "2026-12-16T10:15:02.347+01:00,,,,,,1.07,no-data,,,,,,,,\r\n"},
    };
    for (const auto& [given, text] : cases)
        EXPECT_EQ(FormatLogRow(given), text);
    EXPECT_EQ(FormatLogRow(row, TLogColumns::WithField), eight + ",101.98,49.998,0.2,0.6,0.12\r\n");
    EXPECT_EQ(FormatLogRow(failed, TLogColumns::WithField),
              "2026-12-16T10:15:02.347+01:00,,,,,,1.07,no-data,,,,,\r\n");
    EXPECT_EQ(FormatLogRow(row, TLogColumns::Eight), eight + "\r\n");
}

TEST(LogRow, ReadingReadsBackToTheSameNumberUnderACzechLocale)
{
    ASSERT_NE(std::setlocale(LC_ALL, "cs_CZ.UTF-8"), nullptr) << "Czech locale not installed";
    TLogRow row = MeasuredRow();
    for (double reading : {0.1, 48.690000000000005, 4230.8099999999995, 1e-300, 0.0, 2500.0}) {
        row.Reading = reading;
        const std::string text = FormatLogRow(row);
        const std::string field = text.substr(30, text.find(',', 30) - 30);
        EXPECT_EQ(field.find(','), std::string::npos);
        std::istringstream in(field);
        in.imbue(std::locale::classic());
        double back = -1;
        in >> back;
        EXPECT_EQ(back, reading) << field;
    }
    row.Calibration = 0.5;
    EXPECT_NE(FormatLogRow(row).find(",0.50,ok"), std::string::npos);
    // The field's numbers after the status, each to six significant digits.
    TFieldFigures field;
    field.Field = 4230.8099999999995;
    field.Fundamental = 16.700000000000003;
    field.Thd = 0.1234567;
    field.ExposurePublic = 1.23456789e-300;
    field.ExposureOccupational = 2500.0;
    field.Overrange = true;
    field.ExposurePublicWpm = 0.98765432;
    field.ExposureOccupationalWpm = 1999.9999;
    row.Field = field;
    const std::string text = FormatLogRow(row);
    std::istringstream in(text.substr(text.find(",ok,") + 4));
    in.imbue(std::locale::classic());
    const double expected[] = {4230.81, 16.7, 0.123457, 1.23457e-300, 2500, 1, 0.987654, 2000};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        double back = -1;
        char separator = 0;
        in >> back;
        in.get(separator);
        EXPECT_EQ(back, expected[i]) << text;
        EXPECT_EQ(separator, i + 1 == std::size(expected) ? '\r' : ',') << text;
    }
    std::setlocale(LC_ALL, "C");
}

class LogFile : public testing::Test
{
protected:
    void SetUp() override
    {
        Dir = fs::temp_directory_path() /
              ("talvek-log-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(Dir);
        Path = (Dir / "readings.csv").string();
    }
    void TearDown() override { fs::remove_all(Dir); }
    static std::string Contents(const std::string& File)
    {
        std::ifstream in(File, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path Dir;
    std::string Path;
};

TEST_F(LogFile, ANewFileGetsTheHeaderAndAnExistingOneIsAppendedTo)
{
    const std::string row = FormatLogRow(MeasuredRow());
    std::string reason, error;
    {
        TReadingLog log;
        ASSERT_TRUE(log.Open(Path, error)) << error;
        ASSERT_EQ(log.Append(MeasuredRow(), reason), Written) << reason;
        ASSERT_EQ(log.Append(MeasuredRow(), reason), Written) << reason;
        // Each row is in the file as soon as it is appended.
        EXPECT_EQ(Contents(Path), LogHeader + row + row);
    }
    TReadingLog again;
    ASSERT_TRUE(again.Open(Path, error)) << error;
    ASSERT_EQ(again.Append(MeasuredRow(), reason), Written);
    EXPECT_EQ(Contents(Path), LogHeader + row + row + row);

    // An empty file counts as new.
    std::ofstream(Dir / "empty.csv").flush();
    TReadingLog empty;
    ASSERT_TRUE(empty.Open((Dir / "empty.csv").string(), error));
    ASSERT_EQ(empty.Append(MeasuredRow(), reason), Written);
    EXPECT_EQ(Contents((Dir / "empty.csv").string()), LogHeader + row);
}

// A record begun with fewer columns (the eight alone, or the field's five
// after them) goes on in them, whatever the rows now hold; a new or emptied
// file has all the columns.
TEST_F(LogFile, AnOlderRecordGoesOnInItsOwnColumns)
{
    struct Older {
        const char* Header;
        TLogColumns Columns;
        const char* Row;
    };
    for (const Older& older :
         {Older{EightColumnLogHeader, TLogColumns::Eight,
                "2026-12-16T10:00:00.000+01:00,,,,,,1.00,no-data\r\n"},
          Older{FieldLogHeader, TLogColumns::WithField,
                "2026-12-16T10:00:00.000+01:00,,,,,,1.00,no-data,,,,,,,,\r\n"}}) {
        SCOPED_TRACE(older.Header);
        TLogRow row = MeasuredRow();
        row.Field = MainsWithItsThird();
        const std::string old = older.Header + std::string(older.Row);
        std::ofstream(Path, std::ios::binary) << old;
        std::string error, reason;
        {
            TReadingLog log;
            ASSERT_TRUE(log.Open(Path, error)) << error;
            ASSERT_EQ(log.Append(row, reason), Written) << reason;
        }
        TReadingLog log;
        ASSERT_TRUE(log.Open(Path, error)) << error;
        ASSERT_EQ(log.Append(row, reason), Written) << reason;
        const std::string same = FormatLogRow(row, older.Columns);
        EXPECT_EQ(Contents(Path), old + same + same);

        // Cut short by a rotation that copies: a new record.
        fs::resize_file(Path, 0);
        ASSERT_EQ(log.Append(row, reason), Written) << reason;
        EXPECT_EQ(Contents(Path), LogHeader + FormatLogRow(row));

        // A header alone, without its rows, is a record all the same.
        const std::string headerOnly = (Dir / "header-only.csv").string();
        std::ofstream(headerOnly, std::ios::binary) << older.Header;
        TReadingLog bare;
        ASSERT_TRUE(bare.Open(headerOnly, error)) << error;
        ASSERT_EQ(bare.Append(row, reason), Written) << reason;
        EXPECT_EQ(Contents(headerOnly), older.Header + same);
    }
}

TEST_F(LogFile, WhatCannotBeARecordIsRefusedAtOpenWithItsNameAndReason)
{
    std::ofstream(Dir / "other.csv") << "time,value\r\n1,2\r\n";
    std::ofstream(Dir / "short.csv") << "time,rea";
    const std::pair<std::string, const char*> cases[] = {
        {(Dir / "other.csv").string(), "header"},
        {(Dir / "short.csv").string(), "header"},
        {(Dir / "missing" / "readings.csv").string(), "No such file or directory"},
        {Dir.string(), "Is a directory"},
    };
    for (const auto& [path, reason] : cases) {
        TReadingLog log;
        std::string error;
        EXPECT_FALSE(log.Open(path, error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_FALSE(log.Active());
    }
    EXPECT_EQ(Contents((Dir / "other.csv").string()), "time,value\r\n1,2\r\n");
}

// A failure is told once; the rows after it are lost without a word, each
// retry failing as the first did.
TEST_F(LogFile, AFailedWriteIsToldOnceWithItsReason)
{
    TReadingLog log;
    std::string error, reason;
    ASSERT_TRUE(log.Open("/dev/full", error)) << error;
    const auto start = steady_clock::now();
    EXPECT_EQ(log.Append(MeasuredRow(), reason, start), Failed);
    EXPECT_EQ(reason, "No space left on device");
    for (int second : {1, 10, 25})
        EXPECT_EQ(log.Append(MeasuredRow(), reason, start + seconds{second}), Lost) << second;
    EXPECT_TRUE(log.Active());
    EXPECT_EQ(log.Failures(), 1);
}

// The measured row, Second seconds later.
TLogRow RowAt(int Second)
{
    TLogRow row = MeasuredRow();
    row.Time += seconds{Second};
    return row;
}

// A file that may grow only to Limit bytes (RLIMIT_FSIZE), as on a disk
// that is full: rows 0 and 1 go in, row 2 fails for the file's size, row 3
// finds no retry due; then the file may grow again and row 4, at the retry,
// goes in. Exits with 0 when each of them fared so.
[[noreturn]] void AppendThroughAFullFile(const std::string& Path, rlim_t Limit)
{
    signal(SIGXFSZ, SIG_IGN);
    rlimit size{};
    getrlimit(RLIMIT_FSIZE, &size);
    const rlim_t unlimited = size.rlim_cur;
    size.rlim_cur = Limit;
    setrlimit(RLIMIT_FSIZE, &size);
    TReadingLog log;
    std::string error, reason;
    if (!log.Open(Path, error))
        std::_Exit(3);
    const auto start = steady_clock::now();
    const bool filled = log.Append(RowAt(0), reason, start) == Written &&
                        log.Append(RowAt(1), reason, start) == Written &&
                        log.Append(RowAt(2), reason, start) == Failed &&
                        reason == "File too large" &&
                        log.Append(RowAt(3), reason, start + seconds{9}) == Lost;
    size.rlim_cur = unlimited;
    setrlimit(RLIMIT_FSIZE, &size);
    std::_Exit(!filled ? 4 : log.Append(RowAt(4), reason, start + seconds{10}) == Resumed ? 0 : 5);
}

// The file takes part of the third row: that part is taken back, so every
// row in the file stays whole, and the rows go on once there is room.
TEST_F(LogFile, ARowThatDoesNotFitLeavesNoPartBehind)
{
    const std::string row = FormatLogRow(MeasuredRow());
    const rlim_t limit =
        std::char_traits<char>::length(LogHeader) + 2 * row.size() + row.size() / 2;
    EXPECT_EXIT(AppendThroughAFullFile(Path, limit), testing::ExitedWithCode(0), "");
    EXPECT_EQ(Contents(Path),
              LogHeader + FormatLogRow(RowAt(0)) + FormatLogRow(RowAt(1)) + FormatLogRow(RowAt(4)));
}

// What others may do to the record between two rows: delete it, rotate it
// (logrotate renames it, and makes an empty file in its place or not), put
// another record in its place, cut it short. The rows after go to the path,
// under a header where the file there has none, and no further row goes to
// the file that was moved away.
TEST_F(LogFile, TheRecordFollowsItsPath)
{
    const std::string moved = Path + ".1";
    const std::string other = LogHeader + FormatLogRow(RowAt(-3600));
    struct Change {
        const char* What;
        std::function<void(const std::string& Path, const std::string& Moved)> Make;
        std::string Before; // at the path before the next rows
        std::string Away;   // at Moved afterwards
    };
    const std::string first = LogHeader + FormatLogRow(RowAt(0));
    const Change changes[] = {
        {"deleted", [](auto& Path, auto&) { fs::remove(Path); }, LogHeader, ""},
        {"renamed", [](auto& Path, auto& Moved) { fs::rename(Path, Moved); }, LogHeader, first},
        {"renamed, an empty file made in its place",
         [](auto& Path, auto& Moved) {
             fs::rename(Path, Moved);
             std::ofstream(Path).flush();
         },
         LogHeader, first},
        {"replaced by another record",
         [&](auto& Path, auto& Moved) {
             std::ofstream(Moved, std::ios::binary) << other;
             fs::rename(Moved, Path);
         },
         other, ""},
        {"cut short", [](auto& Path, auto&) { fs::resize_file(Path, 0); }, LogHeader, ""},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.What);
        fs::remove(Path);
        fs::remove(moved);
        TReadingLog log;
        std::string error, reason;
        ASSERT_TRUE(log.Open(Path, error)) << error;
        ASSERT_EQ(log.Append(RowAt(0), reason), Written) << reason;
        change.Make(Path, moved);
        EXPECT_EQ(log.Append(RowAt(1), reason), Written) << reason;
        EXPECT_EQ(log.Append(RowAt(2), reason), Written) << reason;
        EXPECT_EQ(Contents(Path), change.Before + FormatLogRow(RowAt(1)) + FormatLogRow(RowAt(2)));
        EXPECT_EQ(Contents(moved), change.Away);
        EXPECT_EQ(log.Failures(), 0);
    }
}

// A path that cannot be written (a folder stands there) is tried again
// RetryEvery after the last try and no sooner; a try that fails is not told
// again, one that takes the row is. The folder is taken away before each
// row that must not try: were it tried, the row would go in.
TEST_F(LogFile, AFailedRecordIsTriedAgainEveryRetryPeriod)
{
    TReadingLog log;
    std::string error, reason;
    ASSERT_TRUE(log.Open(Path, error)) << error;
    const auto start = steady_clock::now();
    const auto retry = TReadingLog::RetryEvery;
    const auto blocked = [&] {
        fs::remove(Path);
        fs::create_directory(Path);
    };
    ASSERT_EQ(log.Append(RowAt(0), reason, start), Written) << reason;
    blocked();
    EXPECT_EQ(log.Append(RowAt(1), reason, start + 1s), Failed);
    EXPECT_NE(reason.find(Path), std::string::npos) << reason;
    EXPECT_NE(reason.find("Is a directory"), std::string::npos) << reason;

    fs::remove(Path);
    EXPECT_EQ(log.Append(RowAt(2), reason, start + 1s + retry - 1ms), Lost);
    EXPECT_FALSE(fs::exists(Path)) << "tried before its time";
    blocked();
    EXPECT_EQ(log.Append(RowAt(3), reason, start + 1s + retry), Lost);
    fs::remove(Path);
    EXPECT_EQ(log.Append(RowAt(4), reason, start + 1s + 2 * retry - 1ms), Lost);
    EXPECT_FALSE(fs::exists(Path)) << "tried before its time";
    EXPECT_EQ(log.Append(RowAt(5), reason, start + 1s + 2 * retry), Resumed);
    EXPECT_EQ(log.Append(RowAt(6), reason, start + 2s + 2 * retry), Written);
    // The file made anew holds the rows from the return on: the gap shows
    // in their times.
    EXPECT_EQ(Contents(Path), LogHeader + FormatLogRow(RowAt(5)) + FormatLogRow(RowAt(6)));
    EXPECT_EQ(log.Failures(), 1);

    // A second failure is a failure again.
    blocked();
    EXPECT_EQ(log.Append(RowAt(7), reason, start + 3s + 2 * retry), Failed);
    EXPECT_EQ(log.Failures(), 2);
}

TEST(RecordName, OnlyTheDateAndHourFieldsAreAccepted)
{
    const std::pair<const char*, const char*> cases[] = {
        {"readings.csv", ""},
        {"-", ""},
        {"readings-%Y-%m-%d.csv", ""},
        {"%Y/%m/%d/%H.csv", ""},
        {"100%%.csv", ""},
        {"readings-%S.csv", "%S is no field"},
        {"readings-%M.csv", "%M is no field"},
        {"readings-%y.csv", "%y is no field"},
        {"readings-%D.csv", "%D is no field"},
        {"readings-%.csv", "%. is no field"},
        {"readings-%%%", "a lone %"},
        {"readings%", "a lone %"},
    };
    for (const auto& [pattern, refused] : cases) {
        const std::string reason = RefusedRecordName(pattern);
        if (*refused == '\0')
            EXPECT_EQ(reason, "") << pattern;
        else
            EXPECT_NE(reason.find(refused), std::string::npos) << pattern << ": " << reason;
    }
}

TEST(RecordName, FieldsAreTheLocalTimeOfTheRow)
{
    TimeZone zone("Europe/Prague");
    struct NameCase {
        const char* Pattern;
        system_clock::time_point Time;
        const char* Name;
    };
    const NameCase cases[] = {
        {"readings-%Y-%m-%d.csv", Utc(2026, 12, 16, 22, 59, 59, 999), "readings-2026-12-16.csv"},
        {"readings-%Y-%m-%d.csv", Utc(2026, 12, 16, 23, 0, 0, 0), "readings-2026-12-17.csv"},
        {"%Y%m%d%H", Utc(2026, 7, 1, 21, 30, 0, 0), "2026070123"},
        {"%H/%d.%m.%Y 100%%", Utc(2026, 1, 5, 3, 0, 0, 0), "04/05.01.2026 100%"},
        {"readings.csv", Utc(2026, 1, 5, 3, 0, 0, 0), "readings.csv"},
        {"a%%Y", Utc(2026, 1, 5, 3, 0, 0, 0), "a%Y"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(RecordFileName(c.Pattern, c.Time), c.Name) << c.Pattern;
    EXPECT_FALSE(RecordNameHasFields("readings.csv"));
    EXPECT_FALSE(RecordNameHasFields("100%%.csv"));
    EXPECT_TRUE(RecordNameHasFields("%H.csv"));
}

// A run across midnight and an hour: every row goes to the file of its own
// time stamp, each file starts with the header, and a file of the day that
// already holds rows is appended to.
TEST_F(LogFile, ARowGoesToTheFileOfItsOwnTime)
{
    TimeZone zone("Europe/Prague");
    std::ofstream(Dir / "readings-2026-12-16.csv", std::ios::binary)
        << LogHeader << "2026-12-16T10:00:00.000+01:00,,,,,,1.00,no-data,,,,,,,,\r\n";
    const std::string pattern = (Dir / "readings-%Y-%m-%d.csv").string();
    TReadingLog log;
    std::string error, reason;
    ASSERT_TRUE(log.Open(pattern, error, Utc(2026, 12, 16, 22, 59, 59, 0))) << error;
    EXPECT_EQ(log.Path(), (Dir / "readings-2026-12-16.csv").string());
    std::string before, after;
    for (auto time : {Utc(2026, 12, 16, 22, 59, 59, 500), Utc(2026, 12, 16, 22, 59, 59, 990),
                      Utc(2026, 12, 16, 23, 0, 0, 217), Utc(2026, 12, 16, 23, 0, 0, 444)}) {
        TLogRow row = MeasuredRow();
        row.Time = time;
        ASSERT_EQ(log.Append(row, reason), Written) << reason;
        (time < Utc(2026, 12, 16, 23, 0, 0, 0) ? before : after) += FormatLogRow(row);
    }
    EXPECT_EQ(log.Path(), (Dir / "readings-2026-12-17.csv").string());
    EXPECT_EQ(Contents((Dir / "readings-2026-12-16.csv").string()),
              LogHeader +
                  std::string("2026-12-16T10:00:00.000+01:00,,,,,,1.00,no-data,,,,,,,,\r\n") +
                  before);
    EXPECT_EQ(Contents((Dir / "readings-2026-12-17.csv").string()), LogHeader + after);
}

// The next file may be impossible to start: the record fails with its
// reason, and every row before stays where it was.
TEST_F(LogFile, ANextFileThatCannotBeOpenedFailsTheRecord)
{
    TimeZone zone("UTC");
    const std::string pattern = (Dir / "%H" / "readings.csv").string();
    fs::create_directories(Dir / "09");
    TReadingLog log;
    std::string error, reason;
    ASSERT_TRUE(log.Open(pattern, error, Utc(2026, 12, 16, 9, 59, 0, 0))) << error;
    TLogRow row = MeasuredRow();
    ASSERT_EQ(log.Append(row, reason), Written) << reason;
    row.Time = Utc(2026, 12, 16, 10, 0, 0, 5);
    EXPECT_EQ(log.Append(row, reason), Failed);
    EXPECT_NE(reason.find((Dir / "10" / "readings.csv").string()), std::string::npos) << reason;
    EXPECT_NE(reason.find("No such file or directory"), std::string::npos) << reason;
    EXPECT_EQ(log.Path(), (Dir / "10" / "readings.csv").string());
    EXPECT_TRUE(log.Active());
    EXPECT_EQ(Contents((Dir / "09" / "readings.csv").string()),
              LogHeader + FormatLogRow(MeasuredRow()));

    // The same name is tried again only when the retry is due; a new name
    // at once, whenever the last try was.
    const auto start = steady_clock::now();
    fs::create_directories(Dir / "10");
    row.Time = Utc(2026, 12, 16, 10, 59, 59, 0);
    EXPECT_EQ(log.Append(row, reason, start), Lost);
    EXPECT_FALSE(fs::exists(Dir / "10" / "readings.csv"));
    fs::create_directories(Dir / "11");
    row.Time = Utc(2026, 12, 16, 11, 0, 0, 2);
    EXPECT_EQ(log.Append(row, reason, start + 1s), Resumed) << reason;
    EXPECT_EQ(Contents((Dir / "11" / "readings.csv").string()), LogHeader + FormatLogRow(row));
}

} // namespace
