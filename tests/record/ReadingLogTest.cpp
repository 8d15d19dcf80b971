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
#include <sstream>

namespace
{

using namespace std::chrono;
namespace fs = std::filesystem;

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
              "2026-12-16T10:15:02.347+01:00,50.012345678901234,50,mT,100,,1.07,ok\r\n");
    row.Frequency = "50Hz";
    row.Shown = "0.350";
    row.Unit = "~V";
    row.Range = 500;
    EXPECT_EQ(FormatLogRow(row),
              "2026-12-16T10:15:02.347+01:00,50.012345678901234,0.350,~V,500,50Hz,1.07,ok\r\n");
    // A field with the separator in it is quoted.
    row.Frequency = "f>fmax, \"x\"";
    EXPECT_NE(FormatLogRow(row).find(",\"f>fmax, \"\"x\"\"\","), std::string::npos);

    for (auto [status, text] : {std::pair{TCycleStatus::NoData, "no-data"},
                                std::pair{TCycleStatus::DeviceError, "device-error"}}) {
        row.Status = status;
        EXPECT_EQ(FormatLogRow(row),
                  std::string("2026-12-16T10:15:02.347+01:00,,,,,,1.07,") + text + "\r\n");
    }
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
        ASSERT_TRUE(log.Append(MeasuredRow(), reason)) << reason;
        ASSERT_TRUE(log.Append(MeasuredRow(), reason)) << reason;
        // Each row is in the file as soon as it is appended.
        EXPECT_EQ(Contents(Path), LogHeader + row + row);
    }
    TReadingLog again;
    ASSERT_TRUE(again.Open(Path, error)) << error;
    ASSERT_TRUE(again.Append(MeasuredRow(), reason));
    EXPECT_EQ(Contents(Path), LogHeader + row + row + row);

    // An empty file counts as new.
    std::ofstream(Dir / "empty.csv").flush();
    TReadingLog empty;
    ASSERT_TRUE(empty.Open((Dir / "empty.csv").string(), error));
    ASSERT_TRUE(empty.Append(MeasuredRow(), reason));
    EXPECT_EQ(Contents((Dir / "empty.csv").string()), LogHeader + row);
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

TEST_F(LogFile, AFailedWriteEndsTheRecordWithItsReason)
{
    TReadingLog log;
    std::string error, reason;
    ASSERT_TRUE(log.Open("/dev/full", error)) << error;
    EXPECT_FALSE(log.Append(MeasuredRow(), reason));
    EXPECT_EQ(reason, "No space left on device");
    EXPECT_FALSE(log.Active());
}

// Appends rows to a file that may grow only to Limit bytes (RLIMIT_FSIZE)
// until one is refused; exits with 0 when two went in and the third failed
// for the file's size.
[[noreturn]] void AppendUntilRefused(const std::string& Path, rlim_t Limit)
{
    signal(SIGXFSZ, SIG_IGN);
    const rlimit size{Limit, Limit};
    setrlimit(RLIMIT_FSIZE, &size);
    TReadingLog log;
    std::string error, reason;
    if (!log.Open(Path, error))
        std::_Exit(3);
    int appended = 0;
    while (log.Append(MeasuredRow(), reason))
        ++appended;
    std::_Exit(appended == 2 && reason == "File too large" ? 0 : 4);
}

// The file takes part of the third row: that part is taken back, so every
// row in the file stays whole.
TEST_F(LogFile, ARowThatDoesNotFitLeavesNoPartBehind)
{
    const std::string row = FormatLogRow(MeasuredRow());
    const rlim_t limit =
        std::char_traits<char>::length(LogHeader) + 2 * row.size() + row.size() / 2;
    EXPECT_EXIT(AppendUntilRefused(Path, limit), testing::ExitedWithCode(0), "");
    EXPECT_EQ(Contents(Path), LogHeader + row + row);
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
        << LogHeader << "2026-12-16T10:00:00.000+01:00,,,,,,1.00,no-data\r\n";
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
        ASSERT_TRUE(log.Append(row, reason)) << reason;
        (time < Utc(2026, 12, 16, 23, 0, 0, 0) ? before : after) += FormatLogRow(row);
    }
    EXPECT_EQ(log.Path(), (Dir / "readings-2026-12-17.csv").string());
    EXPECT_EQ(Contents((Dir / "readings-2026-12-16.csv").string()),
              LogHeader + std::string("2026-12-16T10:00:00.000+01:00,,,,,,1.00,no-data\r\n") +
                  before);
    EXPECT_EQ(Contents((Dir / "readings-2026-12-17.csv").string()), LogHeader + after);
}

// The next file may be impossible to start: the record ends with its reason,
// and every row before stays where it was.
TEST_F(LogFile, ANextFileThatCannotBeOpenedEndsTheRecord)
{
    TimeZone zone("UTC");
    const std::string pattern = (Dir / "%H" / "readings.csv").string();
    fs::create_directories(Dir / "09");
    TReadingLog log;
    std::string error, reason;
    ASSERT_TRUE(log.Open(pattern, error, Utc(2026, 12, 16, 9, 59, 0, 0))) << error;
    TLogRow row = MeasuredRow();
    ASSERT_TRUE(log.Append(row, reason)) << reason;
    row.Time = Utc(2026, 12, 16, 10, 0, 0, 5);
    EXPECT_FALSE(log.Append(row, reason));
    EXPECT_NE(reason.find((Dir / "10" / "readings.csv").string()), std::string::npos) << reason;
    EXPECT_NE(reason.find("No such file or directory"), std::string::npos) << reason;
    EXPECT_EQ(log.Path(), (Dir / "10" / "readings.csv").string());
    EXPECT_FALSE(log.Active());
    EXPECT_EQ(Contents((Dir / "09" / "readings.csv").string()),
              LogHeader + FormatLogRow(MeasuredRow()));
}

} // namespace
