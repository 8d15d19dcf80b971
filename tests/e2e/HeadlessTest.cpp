// The real program measuring with no display at all: its record, its lines
// on standard error, its way through faults with nobody to answer a box, its
// end on a signal, and its files across midnight.
#include "e2e/HeadlessMeter.h"
#include "e2e/RealMeter.h"
#include "support/Spawn.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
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

// A record that takes no more rows (a full disk) leaves a headless meter
// nothing to give: it says why and ends with exit code 1, for a service
// manager to start it again.
TEST_F(HeadlessMeter, ARecordThatFailsEndsItWithExitCode1)
{
    ASSERT_TRUE(StartAudio(581));
    Options = {"--log", "/dev/full"};
    StartHeadless();
    EXPECT_EQ(AwaitExit(Meter, 5s), 1);
    const std::vector<BoxLine> lines = BoxLines();
    ASSERT_EQ(lines.size(), 1u) << Contents(ErrorFile);
    EXPECT_EQ(lines[0].Text,
              "Záznam měření do souboru /dev/full byl zastaven: No space left on device");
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
