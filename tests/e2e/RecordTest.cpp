// The real program keeping a record of its readings, started with a
// calibration and a display mode, and refusing what it cannot start with.
#include "capture/Vzorky.h"
#include "e2e/RealMeter.h"
#include "e2e/RecordRows.h"
#include "record/ReadingLog.h"
#include "support/Spawn.h"
#include "support/WindowFixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace
{

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool IsAquaPixel(QRgb Pixel)
{
    return (Pixel & 0xFFFFFF) == 0x00FFFF;
}

class RecordedMeter : public RealMeter
{
protected:
    void SetUp() override
    {
        RealMeter::SetUp();
        char dir[] = "/tmp/talvek-record-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        Dir = dir;
        Log = Dir + "/readings.csv";
    }
    void TearDown() override
    {
        RealMeter::TearDown();
        fs::remove_all(Dir);
    }
    std::vector<std::string> Program() const override
    {
        std::vector<std::string> command = Prefix;
        for (const std::string& part : RealMeter::Program())
            command.push_back(part);
        command.insert(command.end(), Options.begin(), Options.end());
        return command;
    }
    // The digits of the frequency panel over the small digits, read from
    // the screen (the panel is wider than the one it lies in: its unit is
    // cut off at the right).
    std::string FrequencyDigits(const QImage& Screen, int Top, int Left)
    {
        return ReadText(Screen, QRect(Left + 18, Top + 342, 300, 114), Name("frequency"),
                        IsAquaPixel, 1.0 / 3, "0123456789");
    }

    std::vector<std::string> Prefix, Options;
    std::string Dir, Log;
};

struct Level {
    int Amplitude; // of a square wave
    const char* Shown;
    const char* Unit;
    const char* Range;
    int Target; // needle position
};

TEST_F(RecordedMeter, RowsAgreeWithTheWindowThroughRangesAndAStalledSource)
{
    const Level levels[] = {{581, "50", "mT", "100", 400},
                            {4066, "0.350", "~V", "500", 560},
                            {17426, "1.50", "~V", "2000", 600}};
    ASSERT_TRUE(StartAudio(levels[0].Amplitude));
    Options = {"--log", Log};
    StartMeter();
    for (const Level& level : levels) {
        SCOPED_TRACE(level.Range);
        Feed(level.Amplitude);
        const QImage screen = AwaitNeedle(level.Target);
        ASSERT_FALSE(screen.isNull()) << "the needle did not come to " << level.Target;
        EXPECT_EQ(SmallDigits(screen), level.Shown);
        std::this_thread::sleep_for(1s);
    }
    Audio.StallSource();
    EXPECT_PRED2(ReadsAs, AwaitBoxText(5000ms), "Vstupni kanal nedodal data");
    std::this_thread::sleep_for(2s);
    Feed(levels[0].Amplitude);
    Audio.ResumeSource();
    EXPECT_TRUE(AnswerBoxesUntilNeedle(levels[0].Target, 20s));
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(CloseMeter(CloseBound), 0);

    const std::vector<RecordRow> rows = RowsOf(Contents(Log));
    ASSERT_FALSE(rows.empty());
    for (const Level& level : levels) {
        SCOPED_TRACE(level.Range);
        int shown = 0, exact = 0;
        for (const RecordRow& row : rows)
            if (row[Shown] == level.Shown) {
                ++shown;
                EXPECT_EQ(row[Unit], level.Unit);
                EXPECT_EQ(row[Range], level.Range);
                EXPECT_EQ(row[Frequency], "");
                EXPECT_EQ(row[Calibration], "1.00");
                exact += std::stod(row[ReadingColumn]) == SquareReading(level.Amplitude);
            }
        // The screen showed these digits for a second at least.
        EXPECT_GE(shown, 3);
        EXPECT_GE(exact, 3);
    }
    // Each row about one block after the one before; a stall gives rows of
    // its own, and then the readings come again.
    std::vector<long long> periods;
    long long lastNoData = -1, lastOk = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            EXPECT_GT(Milliseconds(rows[i][Time]), Milliseconds(rows[i - 1][Time])) << i;
            if (rows[i][Status] == "ok" && rows[i - 1][Status] == "ok")
                periods.push_back(Milliseconds(rows[i][Time]) - Milliseconds(rows[i - 1][Time]));
        }
        if (rows[i][Status] == "no-data") {
            lastNoData = static_cast<long long>(i);
            EXPECT_EQ(RecordRow(rows[i].begin() + 1, rows[i].begin() + 6), RecordRow(5, ""));
            EXPECT_EQ(rows[i][Calibration], "1.00");
        } else {
            EXPECT_EQ(rows[i][Status], "ok") << i;
            lastOk = static_cast<long long>(i);
        }
    }
    EXPECT_GE(lastNoData, 0) << "the stall left no row";
    EXPECT_GT(lastOk, lastNoData);
    ASSERT_GT(periods.size(), 10u);
    std::sort(periods.begin(), periods.end());
    const long long median = periods[periods.size() / 2];
    RecordProperty("MedianRowPeriodMs", int(median));
    EXPECT_GE(median, 215);
    EXPECT_LE(median, 245);
}

// What the frequency measurement gives for a sine as the feeder makes it,
// whichever of its values a block begins with.
std::set<std::string> MeasuredCaptions(int Hertz, int Amplitude)
{
    MainWindow();
    Form1->digitlnvoltmetrV1adigitlnmifrekvence1Click(nullptr);
    std::set<std::string> captions;
    const int period = 44100 / Hertz;
    for (int start = 0; start < period; start += std::max(1, period / 50)) {
        for (int frame = 0; frame <= 10000; ++frame) {
            const long n = start + frame;
            const double phase = std::fmod(double(n) * Hertz / 44100, 1.0);
            SampleStore[2 * frame] = static_cast<std::uint16_t>(
                static_cast<std::int16_t>(std::lround(Amplitude * std::sin(2 * M_PI * phase))));
            if (frame < 10000)
                SampleStore[2 * frame + 1] = static_cast<std::uint16_t>(7 * n);
        }
        Form1->MeasureAmplitude();
        Form1->MeasureFrequency();
        const std::string caption = Form1->Panel9->Caption();
        captions.insert(caption.substr(caption.find_first_not_of(' ')));
    }
    return captions;
}

// Rows a record holds so far (a row being written is not counted).
std::size_t RowsSoFar(const std::string& Path)
{
    const std::string text = Contents(Path);
    std::size_t lines = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2))
        ++lines;
    return lines > 0 ? lines - 1 : 0;
}

// Waits until the record's last row, one of those after the first After,
// carries one of Captions in its frequency column; that row, or an empty one
// when none came in the time.
RecordRow AwaitFrequencyRow(const std::string& Path, const std::set<std::string>& Captions,
                            std::size_t After = 0)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
        if (RowsSoFar(Path) <= After)
            continue;
        const std::vector<RecordRow> rows = RowsOf(Contents(Path));
        if (!rows.empty() && Captions.count(rows.back()[Frequency]) > 0)
            return rows.back();
    }
    return {};
}

// The frequency panel and the record agree, in the needle and in the digit
// frequency mode; 50 Hz and 1000 Hz sines read as the measurement gives them.
TEST_F(RecordedMeter, FrequencyModesRecordTheFrequencyPanel)
{
    ASSERT_TRUE(Audio.Start());
    Audio.Feed({"sine", "50", "800"});
    Options = {"--log", Log, "--mode", "needle+frequency"};
    StartMeter();
    ASSERT_FALSE(AwaitFrequencyRow(Log, MeasuredCaptions(50, 800)).empty());
    QImage screen = Display.Screenshot(Name("screen") + ".png");
    const int top = PictureTopOf(screen);
    const int left = PictureLeftOf(screen);
    ASSERT_GE(top, 0) << "no meter picture";
    EXPECT_EQ(FrequencyDigits(screen, top, left), "50");
    ASSERT_EQ(CloseMeter(CloseBound), 0);
    EXPECT_EQ(RowsOf(Contents(Log)).back()[Frequency], "50Hz");

    // The large digits cover the meter; the panel stands where it stood.
    Options = {"--log", Log, "--mode", "digits+frequency"};
    const std::size_t firstRun = RowsSoFar(Log);
    StartMeter();
    for (int hertz : {50, 1000}) {
        SCOPED_TRACE(hertz);
        Audio.Feed({"sine", std::to_string(hertz), "8000"});
        const RecordRow row = AwaitFrequencyRow(Log, MeasuredCaptions(hertz, 8000), firstRun);
        ASSERT_FALSE(row.empty()) << "no row with what the measurement gives";
        // The signal stays as it is: each row and the panel read the same.
        std::this_thread::sleep_for(500ms);
        screen = Display.Screenshot(Name("screen") + ".png");
        EXPECT_EQ(FrequencyDigits(screen, top, left) + "Hz",
                  RowsOf(Contents(Log)).back()[Frequency]);
    }
    EXPECT_EQ(CloseMeter(CloseBound), 0);
}

// A calibration given at start, under a locale whose decimal mark is a comma.
TEST_F(RecordedMeter, CalibrationAtStartScalesTheDigitsAndTheRecordKeepsItsFullStop)
{
    ASSERT_TRUE(StartAudio(581));
    Prefix = {"env", "LC_ALL=cs_CZ.UTF-8"};
    Options = {"--calibration", "1.07", "--log", Log};
    StartMeter();
    // 50.01 x 1.07 = 53.51
    const QImage screen = AwaitNeedle(428);
    ASSERT_FALSE(screen.isNull()) << "the reading was not scaled by 1.07";
    EXPECT_EQ(SmallDigits(screen), "54");
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(CloseMeter(CloseBound), 0);
    const std::vector<RecordRow> rows = RowsOf(Contents(Log));
    ASSERT_FALSE(rows.empty());
    const double computed = SquareReading(581, 1.07L);
    int exact = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][Calibration], "1.07") << "row " << i;
        exact += ExpectSquareRow(rows[i], computed, i);
    }
    EXPECT_GE(exact, 3);
}

TEST_F(RecordedMeter, AFullDiskIsReportedOnceAndMeasuringGoesOn)
{
    ASSERT_TRUE(StartAudio(581));
    Options = {"--log", "/dev/full"};
    StartMeter();
    // The first row fails: after the program's start and its first block,
    // which a loaded machine and the sanitizers make slow.
    const std::string text = AwaitBoxText(20000ms);
    const auto boxed = std::chrono::steady_clock::now();
    EXPECT_NE(text.find("dev/full"), std::string::npos) << text;
    EXPECT_NE(text.find("space"), std::string::npos) << text;
    ASSERT_EQ(Boxes().size(), 1u);
    Display.PressKey(Boxes().front(), "Return");
    Feed(1000);
    EXPECT_FALSE(AwaitNeedle(Range100Target(1000)).isNull()) << "the meter stopped measuring";
    // The record is tried again while the meter measures; a try that fails
    // has no box of its own.
    std::this_thread::sleep_until(boxed + TReadingLog::RetryEvery + 2s);
    EXPECT_TRUE(Boxes().empty()) << "the failure was reported again";
    EXPECT_EQ(CloseMeter(CloseBound), 0);
}

// With no display at all: Qt would end the program had it tried to open a
// window.
TEST_F(RecordedMeter, WhatCannotStartIsRefusedBeforeAnyWindow)
{
    fs::create_directories(Dir + "/read-only");
    fs::permissions(Dir + "/read-only", fs::perms::owner_read | fs::perms::owner_exec |
                                            fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(Dir, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    std::ofstream(Dir + "/other.csv") << "date,value\r\n";
    // Root may write anywhere: the read-only folder is tried as nobody, with
    // a copy of the program that nobody may reach wherever the build is.
    const std::vector<std::string> asNobody =
        geteuid() == 0 ? std::vector<std::string>{"setpriv", "--reuid=65534", "--regid=65534",
                                                  "--clear-groups"}
                       : std::vector<std::string>{};
    const std::string reachable = Dir + "/talvek";
    fs::copy_file(TALVEK_PROGRAM, reachable);
    fs::permissions(reachable, fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    struct Refusal {
        std::vector<std::string> Options;
        std::string Named;
        bool AsNobody = false;
    };
    const Refusal refusals[] = {
        {{"--log", Dir + "/missing/readings.csv"}, Dir + "/missing/readings.csv"},
        {{"--log", Dir + "/read-only/readings.csv"}, Dir + "/read-only/readings.csv", true},
        {{"--log", Dir + "/other.csv"}, Dir + "/other.csv"},
        {{"--calibration", "0.49"}, "0.49"},
        {{"--calibration", "1.51"}, "1.51"},
        {{"--calibration", "abc"}, "abc"},
        {{"--calibration", "1.005"}, "1.005"},
        {{"--mode", "needles"}, "needles"},
        {{"--loudness"}, "--loudness"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.Named);
        std::vector<std::string> command = refusal.AsNobody ? asNobody : std::vector<std::string>{};
        for (const char* part : {"env", "-u", "DISPLAY", "-u", "QT_QPA_PLATFORM"})
            command.push_back(part);
        command.push_back(refusal.AsNobody ? reachable : TALVEK_PROGRAM);
        command.insert(command.end(), refusal.Options.begin(), refusal.Options.end());
        const RunResult result = RunCaptured(command);
        EXPECT_EQ(result.Exit, 2);
        const std::string firstLine = result.Err.substr(0, result.Err.find('\n'));
        EXPECT_NE(firstLine.find(refusal.Named), std::string::npos) << result.Err;
        EXPECT_EQ(result.Out, "");
    }
    EXPECT_FALSE(fs::exists(Dir + "/read-only/readings.csv"));
    EXPECT_EQ(Contents(Dir + "/other.csv"), "date,value\r\n");
}

// A logger with no screen, ended by SIGKILL twice in the middle of its run:
// one header, whole rows only, the second run's rows after the first's.
TEST_F(RecordedMeter, WithoutADisplayItLogsAndAKillLeavesWholeRows)
{
    ASSERT_TRUE(StartAudio(581));
    Prefix = {"env", "-u", "DISPLAY", "QT_QPA_PLATFORM=offscreen"};
    Options = {"--log", Log};
    std::size_t rowsBefore = 0;
    for (std::size_t rowsMore : {8u, 4u}) {
        StartMeter();
        // Killed once the run has written so many rows, whatever it is doing.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (RowsSoFar(Log) < rowsBefore + rowsMore &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        kill(Meter, SIGKILL);
        waitpid(Meter, nullptr, 0);
        Meter = -1;
        const std::vector<RecordRow> rows = RowsOf(Contents(Log));
        EXPECT_GE(rows.size(), rowsBefore + rowsMore);
        rowsBefore = rows.size();
        int exact = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i][Status], "ok") << "row " << i;
            exact += ExpectSquareRow(rows[i], SquareReading(581), i);
        }
        EXPECT_GE(exact, 3);
    }
    // Standard output as the record.
    const RunResult toOutput =
        RunCaptured({"timeout", "-s", "KILL", "6", "env", "-u", "DISPLAY",
                     "QT_QPA_PLATFORM=offscreen", TALVEK_PROGRAM, "--log", "-"});
    const std::vector<RecordRow> rows = RowsOf(toOutput.Out);
    EXPECT_GE(rows.size(), 4u);
    int exact = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        exact += ExpectSquareRow(rows[i], SquareReading(581), i);
    EXPECT_GE(exact, 3);
}

// SIGTERM ends the windowed meter as a close of its window does, whether it
// is measuring or waits with a box up: exit code 0, the row of the cycle
// under way written whole.
TEST_F(RecordedMeter, SigtermEndsTheWindowWithItsRowWhole)
{
    ASSERT_TRUE(StartAudio(581));
    Options = {"--log", Log};
    for (bool boxUp : {false, true}) {
        SCOPED_TRACE(boxUp ? "a box up" : "measuring");
        const std::size_t before = RowsSoFar(Log);
        StartMeter();
        ASSERT_FALSE(AwaitNeedle(Range100Target(581)).isNull());
        if (boxUp) {
            Audio.StallSource();
            EXPECT_PRED2(ReadsAs, AwaitBoxText(5000ms), "Vstupni kanal nedodal data");
        }
        kill(Meter, SIGTERM);
        EXPECT_EQ(AwaitExit(Meter, SignalBound), 0);
        const std::string text = Contents(Log);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
        const std::vector<RecordRow> rows = RowsOf(text);
        ASSERT_GT(rows.size(), before);
        EXPECT_EQ(rows.back()[Status], boxUp ? "no-data" : "ok");
        if (boxUp) {
            Feed(581);
            Audio.ResumeSource();
        }
    }
}

} // namespace
