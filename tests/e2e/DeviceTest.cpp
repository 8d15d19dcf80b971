// The real program choosing its input among several sources of one server:
// listing them, recording the chosen one only, following the default
// between blocks, never taking another source, or the sound of an output,
// for the input it lost, and taking a choice made before the server answers.
#include "e2e/HeadlessMeter.h"
#include "e2e/RealMeter.h"
#include "e2e/RecordRows.h"
#include "support/Spawn.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <thread>

namespace
{

using namespace std::chrono_literals;
using SystemClock = std::chrono::system_clock;

// Two inputs at levels whose readings differ, so that a block holding
// some of each reads neither.
constexpr int TestLevel = 581;     // the test source
constexpr int SecondLevel = 4066;  // the second source
constexpr long long BlockMs = 227; // one block

std::vector<std::string> Square(int Amplitude)
{
    return {"square", "50", std::to_string(Amplitude)};
}

long long Now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               SystemClock::now().time_since_epoch())
        .count();
}

// Rows of failed cycles whose blocks ended between From and Until.
int FailureRows(const std::vector<RecordRow>& Rows, long long From, long long Until)
{
    return static_cast<int>(std::count_if(Rows.begin(), Rows.end(), [&](const RecordRow& Row) {
        const long long at = Milliseconds(Row[Time]);
        return at > From && at < Until && Row[Status] != "ok";
    }));
}

class ChosenInput : public RealMeter
{
protected:
    void SetUp() override
    {
        RealMeter::SetUp();
        char dir[] = "/tmp/talvek-device-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        Dir = dir;
        Log = Dir + "/readings.csv";
        ASSERT_TRUE(StartAudio(TestLevel));
        ASSERT_TRUE(Audio.AddSource("second", Square(SecondLevel)));
    }
    void TearDown() override
    {
        RealMeter::TearDown();
        std::filesystem::remove_all(Dir);
    }
    std::vector<std::string> Program() const override
    {
        std::vector<std::string> command = RealMeter::Program();
        command.insert(command.end(), {"--log", Log});
        command.insert(command.end(), Options.begin(), Options.end());
        return command;
    }

    // The record's rows; none before its header is written.
    std::vector<RecordRow> Rows()
    {
        const std::string text = Contents(Log);
        return text.find("\r\n") == std::string::npos ? std::vector<RecordRow>{} : RowsOf(text);
    }

    // Answers every box until the record has Count more rows than now.
    bool AwaitRows(std::size_t Count, std::chrono::seconds Within = 20s)
    {
        const std::size_t wanted = Rows().size() + Count;
        const auto deadline = std::chrono::steady_clock::now() + Within;
        while (std::chrono::steady_clock::now() < deadline) {
            if (Rows().size() >= wanted)
                return true;
            AnswerBoxesFor(100ms);
        }
        return false;
    }
    // Answers every box until the record has Count rows of failed cycles
    // whose blocks ended after From.
    bool AwaitFailureRows(int Count, long long From, std::chrono::seconds Within = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + Within;
        while (std::chrono::steady_clock::now() < deadline) {
            if (FailureRows(Rows(), From, std::numeric_limits<long long>::max()) >= Count)
                return true;
            AnswerBoxesFor(100ms);
        }
        return false;
    }
    // Answers every box until a new row is the record's last and a good one.
    bool AwaitMeasured(std::chrono::seconds Within)
    {
        const std::size_t before = Rows().size();
        const auto deadline = std::chrono::steady_clock::now() + Within;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::vector<RecordRow> rows = Rows();
            if (rows.size() > before && rows.back()[Status] == "ok")
                return true;
            AnswerBoxesFor(100ms);
        }
        return false;
    }
    void AnswerBoxesFor(std::chrono::milliseconds Time)
    {
        const auto until = std::chrono::steady_clock::now() + Time;
        do {
            for (unsigned long box : Boxes())
                Display.PressKey(box, "Return");
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < until);
    }

    std::vector<std::string> Options;
    std::string Dir, Log;
};

// Good rows read what Reads accepts; the others are failure rows with
// their measured fields empty.
void ExpectEachRowReadsOrAFailure(const std::vector<RecordRow>& Rows,
                                  const std::function<bool(double)>& Reads)
{
    for (const RecordRow& row : Rows) {
        if (row[Status] != "ok") {
            EXPECT_TRUE(row[Status] == "no-data" || row[Status] == "device-error") << row[Time];
            EXPECT_EQ(row[ReadingColumn], "") << row[Time];
            continue;
        }
        EXPECT_TRUE(Reads(std::stod(row[ReadingColumn])))
            << row[Time] << " reads " << row[ReadingColumn];
    }
}

// Whether Reading is Level's square on some of the block's values (at
// least Fewest), the rest silent: PipeWire fills a pipe source whose feeder
// fell behind with silence, as a busy machine shows.
bool ReadsLevelInPart(double Reading, int Level, int Fewest)
{
    for (int values = Fewest; values <= 10001; ++values)
        if (Reading == SquareReading(Level, 1.0L, values))
            return true;
    return false;
}

// Good rows read one source's value, on some of the block's values (at
// least Fewest), the rest silent. No mix of the two sources reads as
// either: the squares of TestLevel and SecondLevel have no common factor.
void ExpectEachRowOneSourceOrAFailure(const std::vector<RecordRow>& Rows,
                                      const std::vector<int>& Levels, int Fewest = 1)
{
    ExpectEachRowReadsOrAFailure(Rows, [&](double Reading) {
        return std::any_of(Levels.begin(), Levels.end(),
                           [&](int Level) { return ReadsLevelInPart(Reading, Level, Fewest); });
    });
}

TEST_F(ChosenInput, ListsTheSourcesMarksTheDefaultAndRefusesAnUnknownName)
{
    ASSERT_TRUE(Audio.AddSink("speakers"));
    for (const char* chosenDefault : {"testsrc", "second"}) {
        SCOPED_TRACE(chosenDefault);
        ASSERT_TRUE(Audio.SetDefaultSource(chosenDefault));
        const RunResult listed = RunCaptured({ProgramUnderTest(), "--list-devices"});
        EXPECT_EQ(listed.Exit, 0) << listed.Err;
        std::istringstream lines(listed.Out);
        std::vector<std::string> defaults, names;
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream split(line);
            for (std::string field; std::getline(split, field, '\t');)
                fields.push_back(field);
            ASSERT_TRUE(fields.size() == 2 || (fields.size() == 3 && fields[2] == "default"))
                << line;
            names.push_back(fields[0]);
            if (fields.size() == 3)
                defaults.push_back(fields[0]);
        }
        for (const char* name : {"testsrc", "second", "speakers.monitor"})
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        EXPECT_EQ(defaults, std::vector<std::string>{chosenDefault});
    }
    const RunResult refused = RunCaptured({ProgramUnderTest(), "--device", "third", "--log", Log});
    EXPECT_EQ(refused.Exit, 2);
    EXPECT_NE(refused.Err.substr(0, refused.Err.find('\n')).find("\"third\""), std::string::npos)
        << refused.Err;
    EXPECT_FALSE(std::filesystem::exists(Log)) << "a refused start began a record";
}

TEST_F(ChosenInput, RecordsTheChosenSourceWhateverTheDefault)
{
    Options = {"--device", "second"};
    StartMeter();
    ASSERT_TRUE(AwaitRows(4));
    for (const char* name : {"second", "testsrc"}) {
        ASSERT_TRUE(Audio.SetDefaultSource(name));
        ASSERT_TRUE(AwaitRows(4));
    }
    ASSERT_EQ(CloseMeter(CloseBound), 0);
    const std::vector<RecordRow> rows = Rows();
    // The chosen source's signal on some of the block's values, the rest
    // silent. The other source, alone or in part, reads none of these
    // values.
    ExpectEachRowReadsOrAFailure(
        rows, [](double Reading) { return ReadsLevelInPart(Reading, SecondLevel, 0); });
    EXPECT_GE(std::count_if(rows.begin(), rows.end(),
                            [](const RecordRow& Row) {
                                return Row[Status] == "ok" &&
                                       std::stod(Row[ReadingColumn]) == SquareReading(SecondLevel);
                            }),
              6);
}

TEST_F(ChosenInput, FollowsTheDefaultBetweenBlocksAndNeverMixesTwoSources)
{
    StartMeter();
    ASSERT_TRUE(AwaitRows(3));
    // Switched at different points in the cycle.
    // The server switches somewhere between Asked and Done: the call that
    // asks for it takes its while on a busy machine.
    struct Switch {
        long long Asked;
        long long Done;
        int Level;
    };
    std::vector<Switch> switches;
    // Each long enough to outlast a second of silence from PipeWire on a busy core.
    const std::chrono::milliseconds pauses[] = {2010ms, 2130ms, 2290ms, 2370ms, 2450ms, 2580ms};
    for (std::size_t i = 0; i < std::size(pauses); ++i) {
        const bool toSecond = i % 2 == 0;
        const long long asked = Now();
        ASSERT_TRUE(Audio.SetDefaultSource(toSecond ? "second" : "testsrc"));
        switches.push_back({asked, Now(), toSecond ? SecondLevel : TestLevel});
        AnswerBoxesFor(pauses[i]);
    }
    ASSERT_EQ(CloseMeter(CloseBound), 0);
    const std::vector<RecordRow> rows = Rows();
    // A block wholly silent, as PipeWire gives for a second or more on a
    // busy core, is neither source and no mix of them.
    ExpectEachRowOneSourceOrAFailure(rows, {TestLevel, SecondLevel}, 0);
    // A block that begins a block's time after a switch was done, and ends
    // before the next one was asked for, records the new source. A block
    // begins after the row before it: a row's time is when its block ended,
    // and a block that a starved feeder makes late may end well after a
    // switch it began before.
    for (std::size_t i = 0; i < switches.size(); ++i) {
        const long long from = switches[i].Done + BlockMs;
        const long long until = i + 1 < switches.size() ? switches[i + 1].Asked : Now();
        int seen = 0;
        for (std::size_t k = 1; k < rows.size(); ++k) {
            const RecordRow& row = rows[k];
            if (Milliseconds(rows[k - 1][Time]) < from || Milliseconds(row[Time]) >= until ||
                row[Status] != "ok" || std::stod(row[ReadingColumn]) == 0)
                continue;
            ++seen;
            EXPECT_TRUE(ReadsLevelInPart(std::stod(row[ReadingColumn]), switches[i].Level, 1))
                << row[ReadingColumn] << " at switch " << i << " done at " << switches[i].Done
                << " ms, row of " << row[Time] << " after " << rows[k - 1][Time];
        }
        EXPECT_GE(seen, 1) << "switch " << i;
    }
}

TEST_F(ChosenInput, AChosenSourceThatGoesIsReportedNeverReplacedAndMeasuredWhenBack)
{
    Options = {"--device", "second"};
    StartMeter();
    ASSERT_TRUE(AwaitRows(4));
    const long long gone = Now();
    ASSERT_TRUE(Audio.RemoveSource("second"));
    // Reported at every cycle while it is away (a box each, which a busy
    // machine's window takes a while to show).
    EXPECT_TRUE(AwaitFailureRows(2, gone + BlockMs)) << "the absence left no failure rows";
    const long long back = Now();
    ASSERT_TRUE(Audio.AddSource("second", Square(SecondLevel)));
    // Measured again within 3 s of its return.
    EXPECT_TRUE(AwaitMeasured(3s)) << "not measured within 3 s of its return";
    ASSERT_TRUE(AwaitRows(3));
    ASSERT_EQ(CloseMeter(CloseBound), 0);
    const std::vector<RecordRow> rows = Rows();
    ExpectEachRowOneSourceOrAFailure(rows, {SecondLevel});
    EXPECT_GE(FailureRows(rows, gone + BlockMs, back), 2) << "the absence left no failure rows";
    EXPECT_EQ(rows.back()[Status], "ok");
}

TEST_F(ChosenInput, WithoutAChoiceTheSoundOfAnOutputIsNoInput)
{
    // The second source is the only input; a sink's monitor is there too.
    ASSERT_TRUE(Audio.AddSink("speakers"));
    ASSERT_TRUE(Audio.SetDefaultSource("second"));
    ASSERT_TRUE(Audio.RemoveSource("testsrc"));
    StartMeter();
    ASSERT_TRUE(AwaitRows(4));
    const long long gone = Now();
    ASSERT_TRUE(Audio.RemoveSource("second"));
    EXPECT_TRUE(AwaitFailureRows(2, gone + BlockMs)) << "the absence left no failure rows";
    const long long back = Now();
    ASSERT_TRUE(Audio.AddSource("second", Square(SecondLevel)));
    ASSERT_TRUE(Audio.SetDefaultSource("second"));
    // Failed cycles are short, so many may come before the server makes it
    // the default again; measured within 3 s of that.
    EXPECT_TRUE(AwaitMeasured(3s)) << "not measured within 3 s of its return";
    ASSERT_TRUE(AwaitRows(3));
    ASSERT_EQ(CloseMeter(CloseBound), 0);
    const std::vector<RecordRow> rows = Rows();
    // No reading of the monitor's silence, or of anything but the input.
    ExpectEachRowOneSourceOrAFailure(rows, {SecondLevel});
    EXPECT_GE(FailureRows(rows, gone + BlockMs, back), 2) << "the absence left no failure rows";
    EXPECT_EQ(rows.back()[Status], "ok");
}

// A server that does not answer when the meter starts with a chosen device:
// hung, or yet to start (a service started before the session's server).
struct LateServer {
    const char* Name;
    bool Hung; // started and then stopped; else not started at all
};

void PrintTo(const LateServer& Server, std::ostream* Out)
{
    *Out << Server.Name;
}

class ChosenBeforeTheServerAnswers : public HeadlessMeter,
                                     public testing::WithParamInterface<LateServer>
{
};

int CountLines(const std::vector<BoxLine>& Lines, const std::string& Text)
{
    return static_cast<int>(std::count_if(Lines.begin(), Lines.end(),
                                          [&](const BoxLine& Line) { return Line.Text == Text; }));
}

// The name is taken: every cycle reports the missing device, with a row
// and a line, until the server answers and lists it; from then on it is
// measured. A name that the answering server does not list is refused.
TEST_P(ChosenBeforeTheServerAnswers, ReportsTheDeviceMissingUntilTheServerListsIt)
{
    const bool hung = GetParam().Hung;
    if (hung) {
        ASSERT_TRUE(StartAudio(TestLevel));
        Audio.Hang();
    }
    Options = {"--log", Log, "--device", "testsrc"};
    StartHeadless();
    const auto failed = [](const RecordRow& Row) { return !IsOk(Row); };
    // A cycle's open waits for the server 500 ms at most.
    ASSERT_TRUE(AwaitRows(0, 3, failed, 15s)) << Contents(ErrorFile);
    const std::size_t beforeAnswer = RowsSoFar().size();
    if (hung)
        Audio.Resume();
    else
        ASSERT_TRUE(StartAudio(TestLevel));
    ASSERT_TRUE(AwaitRows(beforeAnswer, 4, IsOk)) << Contents(ErrorFile);
    ASSERT_EQ(EndBy(SIGTERM), 0);

    const std::vector<RecordRow> rows = RowsOf(Contents(Log));
    ExpectNoLongGap(rows);
    int deviceErrors = 0, noData = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (IsOk(rows[i])) {
            ExpectSquareRow(rows[i], SquareReading(TestLevel), i);
            continue;
        }
        // Until the server answered, the device was missing; a stream just
        // set up may then be slow to deliver.
        if (i < beforeAnswer)
            EXPECT_EQ(rows[i][Status], "device-error") << rows[i][Time];
        EXPECT_EQ(rows[i][ReadingColumn], "") << rows[i][Time];
        deviceErrors += rows[i][Status] == "device-error";
        noData += rows[i][Status] == "no-data";
    }
    EXPECT_GE(deviceErrors, 3);
    const std::vector<BoxLine> lines = BoxLines();
    EXPECT_EQ(CountLines(lines, "Chyba pri otevreni vstupniho kanalu"), deviceErrors);
    EXPECT_EQ(CountLines(lines, "Vstupni kanal nedodal data"), noData);

    const RunResult refused =
        RunCaptured({ProgramUnderTest(), "--headless", "--device", "third", "--log", Log});
    EXPECT_EQ(refused.Exit, 2);
    EXPECT_NE(refused.Err.find("\"third\""), std::string::npos) << refused.Err;
}

const LateServer LateServers[] = {{"Hung", true}, {"NotYetStarted", false}};

INSTANTIATE_TEST_SUITE_P(AtStart, ChosenBeforeTheServerAnswers, testing::ValuesIn(LateServers),
                         [](const testing::TestParamInfo<LateServer>& Info) {
                             return std::string(Info.param.Name);
                         });

} // namespace
