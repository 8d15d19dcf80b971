// The real program measuring with no display at all: its record, its lines
// on standard error, its way through faults with nobody to answer a box, its
// end on a signal, its files across midnight, and its record through a full
// disk, a delete and a rotation.
#include "e2e/HeadlessMeter.h"
#include "e2e/RealMeter.h"
#include "record/ReadingLog.h"
#include "support/Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

namespace
{

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool IsFailure(const RecordRow& Row)
{
    return Row[Status] != "ok";
}

int Count(const std::vector<BoxLine>& Lines, const std::string& Text)
{
    return static_cast<int>(std::count_if(Lines.begin(), Lines.end(),
                                          [&](const BoxLine& l) { return l.Text == Text; }));
}

// A source that delivers nothing for 4 s (on PipeWire a hung server): each
// failed cycle leaves a row and one line per box, the rows never stop for
// longer than the wait's bound, and measuring comes back by itself.
TEST_F(HeadlessMeter, MeasuresWithNoDisplayAndGoesOnThroughAStall)
{
    ASSERT_TRUE(StartAudio(581));
    const long long started = std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
    StartHeadless();
    ASSERT_TRUE(AwaitRows(0, 8, IsOk)) << Contents(ErrorFile);
    // PipeWire fills the time its graph stood still with silence; a server
    // that stops answering its clients is the stall there.
    const bool pipeWire = TestedServer() == SoundServer::PipeWire;
    if (pipeWire)
        Audio.Hang();
    else
        Audio.StallSource();
    std::this_thread::sleep_for(4s);
    const std::size_t duringStall = RowsSoFar().size();
    if (pipeWire) {
        Audio.Resume();
    } else {
        Feed(581);
        Audio.ResumeSource();
    }
    ASSERT_TRUE(AwaitRows(duringStall, 6, IsOk)) << Contents(ErrorFile);
    ASSERT_EQ(EndBy(SIGTERM), 0);
    const long long ended = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();

    const std::string text = Contents(Log);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "the last row is not whole";
    const std::vector<RecordRow> rows = RowsOf(text);
    ExpectNoLongGap(rows);
    int failed = 0, noData = 0, deviceErrors = 0, ok = 0, exact = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (IsOk(rows[i])) {
            ++ok;
            exact += ExpectSquareRow(rows[i], SquareReading(581), i);
            continue;
        }
        ++failed;
        noData += rows[i][Status] == "no-data";
        deviceErrors += rows[i][Status] == "device-error";
        EXPECT_EQ(RecordRow(rows[i].begin() + 1, rows[i].begin() + 6), RecordRow(5, ""));
    }
    // About one failed cycle for each second of the stall.
    EXPECT_GE(failed, 3);
    EXPECT_LE(failed, 6);
    EXPECT_EQ(noData + deviceErrors, failed);
    EXPECT_GE(exact, ok - 2) << "good rows that differ from the computed value";

    const std::vector<BoxLine> lines = BoxLines();
    EXPECT_EQ(Count(lines, "Vstupni kanal nedodal data"), noData);
    EXPECT_EQ(Count(lines, "Chyba pri otevreni vstupniho kanalu"), deviceErrors);
    for (const BoxLine& line : lines) {
        EXPECT_GE(line.Seconds, started - 1) << line.Text;
        EXPECT_LE(line.Seconds, ended + 1) << line.Text;
    }
}

// The server ends while the program measures and starts again 2 s later:
// the rows go on through the gap and turn good again.
TEST_F(HeadlessMeter, RowsGoOnWhileTheServerIsKilledAndStartedAgain)
{
    ASSERT_TRUE(StartAudio(581));
    StartHeadless();
    ASSERT_TRUE(AwaitRows(0, 5, IsOk)) << Contents(ErrorFile);
    Audio.Kill();
    std::this_thread::sleep_for(2s);
    const std::size_t whileAway = RowsSoFar().size();
    ASSERT_TRUE(StartAudio(900));
    const double computed = SquareReading(900);
    ASSERT_TRUE(AwaitRows(whileAway, 6, [&](const RecordRow& Row) {
        return IsOk(Row) && Row[Shown] == "77";
    })) << Contents(ErrorFile);
    ASSERT_EQ(EndBy(SIGTERM), 0);

    const std::vector<RecordRow> rows = RowsOf(Contents(Log));
    ExpectNoLongGap(rows);
    EXPECT_GE(std::count_if(rows.begin(), rows.end(), IsFailure), 2);
    int exact = 0;
    for (std::size_t i = rows.size() - 6; i < rows.size(); ++i)
        exact += ExpectSquareRow(rows[i], computed, i);
    EXPECT_GE(exact, 5);
    EXPECT_FALSE(BoxLines().empty());
}

// SIGTERM, SIGINT and SIGHUP each end the program at once, with exit code 0
// and the record ending in a whole row.
TEST_F(HeadlessMeter, EachEndingSignalEndsItCleanly)
{
    ASSERT_TRUE(StartAudio(581));
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const std::size_t before = RowsSoFar().size();
        StartHeadless();
        ASSERT_TRUE(AwaitRows(before, 3, IsOk)) << Contents(ErrorFile);
        // In the middle of a block, where the program spends its time.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(EndBy(signal), 0);
        Stop(Meter);
        const std::string text = Contents(Log);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
        EXPECT_GE(RowsOf(text).size(), before + 3);
    }
}

// Lines on standard error that end with Text.
int LinesEndingWith(const std::string& File, const std::string& Text)
{
    std::istringstream in(Contents(File));
    int count = 0;
    for (std::string line; std::getline(in, line);)
        count += line.size() >= Text.size() &&
                 line.compare(line.size() - Text.size(), Text.size(), Text) == 0;
    return count;
}

// A record that takes no rows (a full disk) is told once, and the meter goes
// on measuring, trying the record again without a word: it no longer ends
// for a service manager to start it again.
TEST_F(HeadlessMeter, ARecordThatFailsIsToldOnceAndTheMeterGoesOn)
{
    ASSERT_TRUE(StartAudio(581));
    Options = {"--log", "/dev/full"};
    StartHeadless();
    const std::string stopped =
        "Záznam měření do souboru /dev/full byl zastaven: No space left on device";
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (LinesEndingWith(ErrorFile, stopped) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    // Past the first retry and a little more: no end, no other line.
    ASSERT_EQ(AwaitExit(Meter, TReadingLog::RetryEvery + 2s), -1) << "the meter ended";
    EXPECT_EQ(EndBy(SIGTERM), 0);
    const std::vector<BoxLine> lines = BoxLines();
    ASSERT_EQ(lines.size(), 1u) << Contents(ErrorFile);
    EXPECT_EQ(lines[0].Text, stopped);
}

// The record lives on a small tmpfs of its own, which a test can fill.
class FullDiskMeter : public HeadlessMeter
{
protected:
    void SetUp() override
    {
        HeadlessMeter::SetUp();
        Disk = Dir + "/disk";
        fs::create_directory(Disk);
        const RunResult mounted =
            RunCaptured({"mount", "-t", "tmpfs", "-o", "size=256k,mode=0755", "tmpfs", Disk});
        if (mounted.Exit != 0)
            GTEST_SKIP() << "a small tmpfs to fill cannot be mounted here (mount needs root): "
                         << mounted.Err;
        Mounted = true;
        Log = Disk + "/readings.csv";
    }
    void TearDown() override
    {
        // The meter holds its record open on the disk.
        Stop(Meter);
        if (Mounted)
            RunToEnd({"umount", Disk});
        HeadlessMeter::TearDown();
    }
    // Writes a file on the disk until the disk takes no more.
    void Fill()
    {
        const int file = open((Disk + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(file, 0);
        const std::string chunk(4096, 'x');
        for (std::size_t size : {chunk.size(), std::size_t(1)})
            while (write(file, chunk.data(), size) == static_cast<ssize_t>(size)) {
            }
        close(file);
    }
    void Free() { fs::remove(Disk + "/filler"); }

    std::string Disk;
    bool Mounted = false;
};

// The disk under a serving meter's record fills (the record fails, with one
// line) and is freed again: the rows come back within 15 s, with one line,
// and the rows in between are lost, which their times show.
TEST_F(FullDiskMeter, RowsComeBackOnceTheDiskHasRoomAgain)
{
    ASSERT_FALSE(StartServing(581).empty()) << Contents(ErrorFile);
    const std::string stopped =
        "Záznam měření do souboru " + Log + " byl zastaven: No space left on device";
    const std::string resumed = "Záznam měření do souboru " + Log + " pokračuje";
    Fill();
    // The rows go on into the room left in the file's last page first.
    const auto filled = std::chrono::steady_clock::now();
    while (LinesEndingWith(ErrorFile, stopped) == 0 &&
           std::chrono::steady_clock::now() < filled + 30s)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(LinesEndingWith(ErrorFile, stopped), 1) << Contents(ErrorFile);
    const std::size_t beforeGap = RowsSoFar().size();
    // Full for a while: no row goes in.
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(RowsSoFar().size(), beforeGap);
    Free();
    const auto freed = std::chrono::steady_clock::now();
    ASSERT_TRUE(AwaitRows(beforeGap, 1, IsOk, 15s)) << "no row within 15 s of the room";
    RecordProperty("RowsBackAfterMs", int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - freed)
                                              .count()));
    ASSERT_TRUE(AwaitRows(beforeGap, 5, IsOk)) << Contents(ErrorFile);
    ASSERT_EQ(EndBy(SIGTERM), 0);

    EXPECT_EQ(LinesEndingWith(ErrorFile, stopped), 1) << Contents(ErrorFile);
    EXPECT_EQ(LinesEndingWith(ErrorFile, resumed), 1) << Contents(ErrorFile);
    // The serving line, the failure and the return: nothing else.
    std::istringstream in(Contents(ErrorFile));
    int lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    EXPECT_EQ(lines, 3) << Contents(ErrorFile);
    // One gap, as long as the disk was full at least; the other rows one
    // cycle apart.
    const std::vector<RecordRow> rows = RowsOf(Contents(Log));
    ASSERT_GT(rows.size(), beforeGap);
    const long long gap =
        Milliseconds(rows[beforeGap][Time]) - Milliseconds(rows[beforeGap - 1][Time]);
    EXPECT_GE(gap, 3000);
    EXPECT_LE(gap, 3000 + 15000 + LongestGapMs);
    RecordProperty("GapMs", int(gap));
    ExpectNoLongGap(std::vector<RecordRow>(rows.begin(), rows.begin() + beforeGap));
    ExpectNoLongGap(std::vector<RecordRow>(rows.begin() + beforeGap, rows.end()));
}

// The record is deleted, then rotated (renamed, as logrotate does): each
// time the next rows go to a new file at the path, under a header, without
// a line on standard error, and the renamed file takes no more rows.
TEST_F(HeadlessMeter, TheRecordFollowsItsPathThroughADeleteAndARotation)
{
    ASSERT_TRUE(StartAudio(581));
    StartHeadless();
    ASSERT_TRUE(AwaitRows(0, 4, IsOk)) << Contents(ErrorFile);
    fs::remove(Log);
    // RowsOf fails the test where the new file has no header.
    ASSERT_TRUE(AwaitRows(0, 4, IsOk)) << "no new file at the path";
    const std::string rotated = Log + ".1";
    fs::rename(Log, rotated);
    ASSERT_TRUE(AwaitRows(0, 1, IsOk)) << "no new file at the path";
    // A row under way when the file was renamed may still have gone there.
    const std::string away = Contents(rotated);
    ASSERT_TRUE(AwaitRows(0, 5, IsOk));
    ASSERT_EQ(EndBy(SIGTERM), 0);
    EXPECT_EQ(Contents(rotated), away) << "the renamed file grew";

    // Across the rotation no cycle was lost.
    std::vector<RecordRow> rows = RowsOf(away);
    EXPECT_GE(rows.size(), 4u);
    const std::vector<RecordRow> after = RowsOf(Contents(Log));
    rows.insert(rows.end(), after.begin(), after.end());
    ExpectNoLongGap(rows);
    EXPECT_EQ(Contents(ErrorFile), "");
}

// Started at 23:59:55 local time (libfaketime; the monotonic clocks left
// alone): the rows before midnight go to the day's file, those after to the
// next day's, each file with its header, and no cycle is lost in between.
TEST_F(HeadlessMeter, MidnightStartsTheNextDaysFile)
{
    ASSERT_TRUE(StartAudio(581));
    // Preloaded straight into the program (faketime's wrapper would stand
    // between the program and its signal).
    const std::string library = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";
    ASSERT_TRUE(fs::exists(library)) << "libfaketime is not installed";
    std::vector<std::string> before = {"TZ=Europe/Prague", "LD_PRELOAD=" + library,
                                       "FAKETIME=@2026-12-16 23:59:55",
                                       "FAKETIME_DONT_FAKE_MONOTONIC=1"};
    // libfaketime is preloaded ahead of the sanitizer's runtime.
    if (ProgramIsSanitized())
        before.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    Options = {"--log", Dir + "/readings-%Y-%m-%d.csv"};
    StartHeadless(before);
    const std::string first = Dir + "/readings-2026-12-16.csv";
    const std::string second = Dir + "/readings-2026-12-17.csv";
    ASSERT_TRUE(AwaitRows(0, 8, IsOk, 20s, second)) << Contents(ErrorFile);
    ASSERT_EQ(EndBy(SIGTERM), 0);

    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(Dir))
        if (entry.path().extension() == ".csv")
            files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files,
              (std::vector<std::string>{"readings-2026-12-16.csv", "readings-2026-12-17.csv"}));

    const std::vector<RecordRow> lastDay = RowsOf(Contents(first));
    const std::vector<RecordRow> nextDay = RowsOf(Contents(second));
    ASSERT_GE(lastDay.size(), 8u) << "rows of the five seconds before midnight";
    for (const RecordRow& row : lastDay) {
        EXPECT_GE(row[Time].substr(0, 19), std::string("2026-12-16T23:59:55"));
        EXPECT_EQ(row[Time].substr(0, 11), "2026-12-16T");
        EXPECT_EQ(row[Time].substr(23), "+01:00");
    }
    for (const RecordRow& row : nextDay)
        EXPECT_EQ(row[Time].substr(0, 11), "2026-12-17T") << row[Time];
    std::vector<RecordRow> all = lastDay;
    all.insert(all.end(), nextDay.begin(), nextDay.end());
    // Every block has its row, across the change of file too. A row is
    // written at the end of its block or later (a new file to open, a busy
    // machine), never earlier: the earliest of the rows just before and
    // just after midnight lie on the same line of one block per row, and a
    // cycle lost at the change would move the next day's a whole block off
    // it. (Only the second around midnight counts: the first rows of a
    // program just started may all come late, and on a busy machine the
    // server itself may lose a block now and then.)
    const double blockMs = 40002.0 / 176400.0 * 1000.0;
    constexpr std::size_t Around = 5;
    ASSERT_GE(nextDay.size(), Around);
    double earliest[2] = {1e9, 1e9};
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_TRUE(IsOk(all[i])) << all[i][Time];
        if (i + Around < lastDay.size() || i >= lastDay.size() + Around)
            continue;
        const double late =
            double(Milliseconds(all[i][Time]) - Milliseconds(all[0][Time])) - double(i) * blockMs;
        double& day = earliest[i < lastDay.size() ? 0 : 1];
        day = std::min(day, late);
    }
    EXPECT_LT(std::abs(earliest[1] - earliest[0]), blockMs / 2);
}

} // namespace
