/*
 * Runs the program without a display in a temporary directory and judges it by its record and its
 * lines on standard error. A test feeds the sound server, starts the program, polls the record
 * with AwaitRows and ends the program with EndBy; TearDown stops one still running. Options are
 * read when the program starts, so a test changes them before StartHeadless.
 */
#include "e2e/HeadlessMeter.h"

#include "e2e/RealMeter.h"
#include "support/Spawn.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void HeadlessMeter::SetUp()
{
    // A writable array, because mkdtemp puts the name it made in place of the X's.
    char dir[] = "/tmp/talvek-headless-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    Dir = dir;
    Log = Dir + "/readings.csv";
    ErrorFile = Dir + "/stderr.txt";
    Options = {"--log", Log};
}

void HeadlessMeter::TearDown()
{
    // Stopped first, so that the files no longer change while they are copied and removed.
    Stop(Meter);
    // A failed test leaves its records and lines among the artefacts.
    if (HasFailure()) {
        const fs::path kept = fs::path(TALVEK_ARTEFACTS) /
                              (std::string("headless-") + NameOf(Audio.Kind) + "-" +
                               testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an earlier failure of the same test on the same server would mix with the
        // new files.
        fs::remove_all(kept);
        fs::create_directories(kept);
        fs::copy(Dir, kept, fs::copy_options::recursive);
    }
    fs::remove_all(Dir);
}

bool HeadlessMeter::StartAudio(int Amplitude)
{
    if (!Audio.Start())
        return false;
    Feed(Amplitude);
    return true;
}

void HeadlessMeter::Feed(int Amplitude)
{
    Audio.Feed({"square", "50", std::to_string(Amplitude)});
    std::this_thread::sleep_for(300ms);
}

void HeadlessMeter::StartHeadless(const std::vector<std::string>& Before)
{
    // env takes the NAME=value entries of Before as variables and then replaces itself with the
    // command, so without a wrapper the pid is the program's own and signals reach it.
    std::vector<std::string> command = {
        "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"};
    command.insert(command.end(), Before.begin(), Before.end());
    command.insert(command.end(), {ProgramUnderTest(), "--headless"});
    command.insert(command.end(), Options.begin(), Options.end());
    Meter = SpawnLogged(command, ErrorFile);
    ASSERT_GT(Meter, 0);
}

std::string HeadlessMeter::StartServing(int Amplitude)
{
    if (!StartAudio(Amplitude))
        return "";
    // Port 0 asks for any free port; the real one is read from the program's line below.
    Options = {"--serve", "0", "--log", Log};
    StartHeadless();
    // The closing slash and newline keep a half-written line from matching with part of its port.
    static const std::regex serving(R"(^talvek: serving http://(127\.0\.0\.1:\d+)/\n)");
    std::smatch m;
    // About 10 s for the address; the rows then have AwaitRows' own 20 s.
    for (int i = 0; i < 100; ++i) {
        const std::string lines = Contents(ErrorFile);
        if (std::regex_search(lines, m, serving))
            return AwaitRows(0, 5, IsOk) ? m.str(1) : "";
        std::this_thread::sleep_for(100ms);
    }
    return "";
}

std::vector<RecordRow> HeadlessMeter::RowsSoFar(const std::string& Path)
{
    const std::string text = Contents(Path.empty() ? Log : Path);
    // Whole lines only: a row may be on its way.
    const std::size_t end = text.rfind("\r\n");
    // Without a whole line even the header may be incomplete, and RowsOf fails the test on a
    // record without one.
    if (end == std::string::npos)
        return {};
    return RowsOf(text.substr(0, end + 2));
}

bool HeadlessMeter::AwaitRows(std::size_t After, int Count,
                              std::function<bool(const RecordRow&)> Accept,
                              std::chrono::seconds Within, const std::string& Path)
{
    const auto deadline = std::chrono::steady_clock::now() + Within;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        const std::vector<RecordRow> rows = RowsSoFar(Path);
        int accepted = 0;
        // Counted afresh from the whole file on each poll, so accepted rows need not follow one
        // another. A file replaced by a shorter one counts nothing until it has more than After
        // rows.
        for (std::size_t i = After; i < rows.size(); ++i)
            accepted += Accept(rows[i]);
        if (accepted >= Count)
            return true;
    }
    return false;
}

int HeadlessMeter::EndBy(int Signal)
{
    // A program that has ended is no pid: kill(-1) would reach every process.
    if (Meter <= 0)
        return -1;
    kill(Meter, Signal);
    // The result is -1 also when the program outlives the bound, so a test that expects 0 fails
    // either way.
    return AwaitExit(Meter, SignalBound);
}

std::vector<BoxLine> HeadlessMeter::BoxLines()
{
    static const std::regex line(
        R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)([+-])(\d\d):(\d\d) (.+))");
    std::vector<BoxLine> lines;
    std::ifstream in(ErrorFile);
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (!std::regex_match(text, m, line)) {
            // Not fatal: the remaining lines are still read, and each bad one is reported.
            ADD_FAILURE() << "not a box's line: " << text;
            continue;
        }
        // A box's time has no milliseconds, so it is brought to the record's form for
        // Milliseconds: 2026-12-16T10:00:00+01:00 becomes 2026-12-16T10:00:00.000+01:00.
        const std::string stamp = m.str(1) + "-" + m.str(2) + "-" + m.str(3) + "T" + m.str(4) +
                                  ":" + m.str(5) + ":" + m.str(6) + ".000" + m.str(7) + m.str(8) +
                                  ":" + m.str(9);
        lines.push_back({Milliseconds(stamp) / 1000, m.str(10)});
    }
    return lines;
}

void HeadlessMeter::ExpectNoLongGap(const std::vector<RecordRow>& Rows)
{
    // Starts at the second row, so an empty record or a single row passes; a test must check the
    // number of rows itself.
    for (std::size_t i = 1; i < Rows.size(); ++i) {
        const long long gap = Milliseconds(Rows[i][Time]) - Milliseconds(Rows[i - 1][Time]);
        EXPECT_GE(gap, 0) << "row " << i;
        EXPECT_LE(gap, LongestGapMs) << "row " << i << " at " << Rows[i][Time];
    }
}

bool IsOk(const RecordRow& Row)
{
    return Row[Status] == "ok";
}
