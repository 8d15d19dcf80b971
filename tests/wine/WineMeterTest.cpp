// The Windows program under Wine, on a private X display and fed through a
// private PulseAudio server that Wine's sound driver records from.
#include "e2e/CommandLineAnswers.h"
#include "e2e/FieldFeed.h"
#include "e2e/RealMeter.h"
#include "e2e/RecordRows.h"
#include "support/Spawn.h"
#include "wine/CrashTrace.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <tuple>

namespace
{

using namespace std::chrono_literals;

const std::string WindowsBuild = TALVEK_WINDOWS_BUILD;

// The Windows program under test: the one built, or the one named by
// TALVEK_PROGRAM_UNDER_TEST (the one the installer put in place).
std::string WindowsProgram()
{
    const char* named = std::getenv("TALVEK_PROGRAM_UNDER_TEST");
    return named != nullptr ? named : WindowsBuild + "/app/talvek.exe";
}

// Windows' own exit needs a little longer than the Linux program's.
constexpr std::chrono::milliseconds WineCloseBound{3000};

class WineMeter : public RealMeter
{
protected:
    // Every test starts its own Wine server, so that Wine takes up this
    // test's display.
    void SetUp() override
    {
        ASSERT_NE(std::getenv("WINEPREFIX"), nullptr) << "run by scripts/test-windows.sh";
        RealMeter::SetUp();
        RunToEnd({"timeout", "30", "wineserver", "-k"});
        RunToEnd({"timeout", "30", "wineserver", "-w"});
        Traces = std::string(TALVEK_ARTEFACTS) + "/wine/" +
                 testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(Traces);
        std::filesystem::create_directories(Traces);
    }
    // A crash leaves its trace in the artefacts, and in the test's output.
    void TearDown() override
    {
        RealMeter::TearDown();
        RunToEnd({"timeout", "30", "wineserver", "-k"});
        const std::string program = Symbolized(Contents(Traces + "/stderr.txt"), WindowsProgram());
        if (HasFailure() && program.find("talvek: pád") != std::string::npos)
            std::cout << "the Windows program crashed:\n" << program;
        const std::string stacks = CoreStacks(Traces);
        if (!stacks.empty()) {
            std::ofstream(Traces + "/core-stacks.txt") << stacks;
            ADD_FAILURE() << "a Wine process dumped core; its stacks are in " << Traces
                          << "/core-stacks.txt:\n"
                          << stacks.substr(0, 6000);
        }
    }
    // In the folder of the test's traces, where a Wine process that a
    // signal ends leaves its core, with the program's standard error there.
    std::vector<std::string> Program() const override
    {
        std::vector<std::string> command{
            "sh",
            "-c",
            "cd \"$1\" && ulimit -c unlimited && shift && exec \"$@\" 2>>\"$0\"",
            Traces + "/stderr.txt",
            Traces,
            TALVEK_WINE_RUN,
            WindowsProgram()};
        command.insert(command.end(), Options.begin(), Options.end());
        return command;
    }
    std::string Traces;
    std::vector<std::string> Options;
    // Wine draws the box's title bar inside its window.
    QRect BoxTextArea(QRect Box) const override
    {
        return {Box.x() + 50, Box.y() + 24, Box.width() - 55, Box.height() - 62};
    }
};

// The feeder's ramps: the first channel counts frames, the second runs three
// times as fast from another start. A block holds 10000 frames from Start
// on and, in its half frame, the first channel of the frame after them; the
// words past the block stay 0.
bool HoldsRamps(const std::vector<std::uint16_t>& Block, std::uint16_t Start, std::string& Why)
{
    for (int f = 0; f <= 10000; ++f) {
        const std::uint16_t frame = static_cast<std::uint16_t>(Start + f);
        if (Block[2 * f] != frame ||
            (f < 10000 && Block[2 * f + 1] != static_cast<std::uint16_t>(3 * frame + 12345))) {
            Why = "frame " + std::to_string(f) + " holds " + std::to_string(Block[2 * f]) +
                  ", not " + std::to_string(frame);
            return false;
        }
    }
    for (int w = 20001; w < 40002; ++w)
        if (Block[w] != 0) {
            Why = "word " + std::to_string(w) + " is not 0";
            return false;
        }
    return true;
}

// What capture_probe recorded: its blocks, the texts of its boxes and how
// long each capture took, in order.
struct ProbeRun {
    std::vector<std::vector<std::uint16_t>> Blocks;
    std::vector<std::string> Boxes;
    std::vector<long> TookMs;
};

ProbeRun ProbeBlocks(const std::string& Name, int Blocks)
{
    const std::string file = Name + ".raw";
    const std::string errors = Name + ".txt";
    const int status =
        RunToEnd({"sh", "-c", "\"$0\" \"$1\" \"$2\" \"$3\" 2>\"$4\"", TALVEK_WINE_RUN,
                  WindowsBuild + "/tests/capture_probe.exe", file, std::to_string(Blocks), errors});
    EXPECT_EQ(status, 0);
    ProbeRun run;
    std::ifstream lines(errors);
    // The Windows program's standard error ends its lines with CR LF.
    for (std::string line; std::getline(lines, line);) {
        line.erase(line.find_last_not_of('\r') + 1);
        if (line.rfind("Information: ", 0) == 0)
            run.Boxes.push_back(line.substr(13));
        else if (line.rfind("took ", 0) == 0)
            run.TookMs.push_back(std::stol(line.substr(5)));
    }
    std::ifstream in(file, std::ios::binary);
    for (std::vector<std::uint16_t> words(40002);
         in.read(reinterpret_cast<char*>(words.data()), 80004);)
        run.Blocks.push_back(words);
    return run;
}

// The device keeps running from block to block: each block holds the fed
// samples bit for bit and begins where the one before ended, the rest of
// its half frame dropped.
TEST_F(WineMeter, RecordsTheFeedBitExactAndContiguousThroughWinmm)
{
    ASSERT_TRUE(Audio.Start()) << "the private audio server did not start";
    Audio.Feed({"ramps"});
    std::this_thread::sleep_for(300ms);
    const ProbeRun run = ProbeBlocks(Name("blocks"), 6);
    EXPECT_EQ(run.Boxes, std::vector<std::string>{});
    const auto& blocks = run.Blocks;
    ASSERT_EQ(blocks.size(), 6u);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const std::uint16_t start =
            b == 0 ? blocks[0][0] : static_cast<std::uint16_t>(blocks[b - 1][0] + 10001);
        std::string why;
        EXPECT_TRUE(HoldsRamps(blocks[b], start, why)) << "block " << b << ": " << why;
    }
}

// With no sound server every block ends in the two boxes of a device that
// cannot be opened, and SampleStore stays as it was.
TEST_F(WineMeter, NoServerGivesTheOpenErrorForEveryBlock)
{
    const ProbeRun run = ProbeBlocks(Name("blocks"), 2);
    const std::vector<std::string> twice{
        "Chyba pri otevreni vstupniho kanalu", "MMSYSERR_BADDEVICEID..2",
        "Chyba pri otevreni vstupniho kanalu", "MMSYSERR_BADDEVICEID..2"};
    EXPECT_EQ(run.Boxes, twice);
    ASSERT_EQ(run.Blocks.size(), 2u);
    for (const auto& block : run.Blocks)
        EXPECT_EQ(block, std::vector<std::uint16_t>(40002, 0));
}

// A source that stops delivering ends each capture within the block's
// bound (a second, and the open of the device anew), with the box that
// says so; SampleStore keeps the last whole block, and once data comes
// again every block is whole again.
TEST_F(WineMeter, AStalledSourceEndsEachBlockWithinItsBound)
{
    ASSERT_TRUE(Audio.Start()) << "the private audio server did not start";
    Audio.Feed({"ramps"});
    std::this_thread::sleep_for(300ms);
    ProbeRun run;
    const std::string name = Name("blocks");
    std::thread probe([&] { run = ProbeBlocks(name, 16); });
    // Wine's start, which a busy machine makes slow, then two blocks; then
    // three stalled ones.
    const auto started = [&] {
        const std::string said = Contents(name + ".txt");
        std::size_t took = 0;
        for (auto at = said.find("took "); at != std::string::npos; at = said.find("took ", at + 1))
            ++took;
        return took >= 2;
    };
    for (int tries = 0; tries < 300 && !started(); ++tries)
        std::this_thread::sleep_for(100ms);
    Audio.StallSource();
    std::this_thread::sleep_for(3s);
    Audio.Feed({"ramps"});
    Audio.ResumeSource();
    probe.join();

    ASSERT_EQ(run.Blocks.size(), 16u);
    ASSERT_EQ(run.TookMs.size(), 16u);
    EXPECT_GE(run.Boxes.size(), 2u);
    for (const std::string& box : run.Boxes)
        EXPECT_EQ(box, "Vstupni kanal nedodal data");
    for (std::size_t b = 0; b < run.Blocks.size(); ++b) {
        EXPECT_LE(run.TookMs[b], 1300) << "block " << b;
        std::string why;
        EXPECT_TRUE(HoldsRamps(run.Blocks[b], run.Blocks[b][0], why))
            << "block " << b << ": " << why;
    }
    EXPECT_LT(run.TookMs.back(), 400) << "the last block was not whole";
}

TEST_F(WineMeter, ShowsNeedleDigitsAndUnitOfTwoRanges)
{
    ASSERT_TRUE(Audio.Start()) << "the private audio server did not start";
    Feed(581); // 50.01 in the 100 range
    StartMeter();
    QImage screen = AwaitNeedle(400, 20s);
    ASSERT_FALSE(screen.isNull()) << "the needle did not come to 400";
    EXPECT_EQ(SmallDigits(screen), "50");
    const QImage lowUnit = UnitLabel(screen);

    Feed(8713); // 749.99 in the 1000 range
    screen = AwaitNeedle(600);
    ASSERT_FALSE(screen.isNull()) << "the needle did not come to 600";
    EXPECT_EQ(SmallDigits(screen), "0.750");
    EXPECT_NE(UnitLabel(screen), lowUnit);
    EXPECT_EQ(CloseMeter(WineCloseBound), 0);
}

TEST_F(WineMeter, NoServerGivesTheTwoBoxesAndTheWindowStillCloses)
{
    // Wine's first process on a new display takes some seconds to come up.
    ExpectNoServerBoxesThenClose(20000ms, WineCloseBound);
}

// A device that stops delivering: the recorder gives up on the block after
// a second, says so, and measures again once data comes.
TEST_F(WineMeter, FeederStalledForSecondsThenResumed)
{
    ExpectRecoveryFromStalledFeed(20s, WineCloseBound);
}

TEST_F(WineMeter, ServerKilledWhileMeasuringThenStartedAgain)
{
    ExpectRecoveryFromKilledServer(20s, WineCloseBound);
}

TEST_F(WineMeter, CalibrationBarDrivenByMouseScalesTheReading)
{
    ExpectCalibrationByMouse(20s, WineCloseBound);
}

// The same options and the same record as on Linux; the path reaches the
// program through Wine's drive for the root folder.
TEST_F(WineMeter, KeepsARecordWithTheSameColumns)
{
    char dir[] = "/tmp/talvek-wine-record-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string log = std::string(dir) + "/readings.csv";
    ASSERT_TRUE(Audio.Start()) << "the private audio server did not start";
    Feed(581);
    Options = {"--log", "Z:" + log, "--calibration=1.07", "--mode", "needle"};
    // Central European time, in the form both the Windows runtime and Wine
    // read: the record's times carry +01:00, or +02:00 in summer.
    setenv("TZ", "CET-1CEST", 1);
    StartMeter();
    unsetenv("TZ");
    // 50.01 x 1.07 = 53.51
    EXPECT_FALSE(AwaitNeedle(428, 20s).isNull()) << "the reading was not scaled by 1.07";
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(CloseMeter(WineCloseBound), 0);
    const long long closed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();

    const std::vector<RecordRow> rows = RowsOf(Contents(log));
    std::filesystem::remove_all(dir);
    ASSERT_GE(rows.size(), 4u);
    int exact = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_GT(Milliseconds(rows[i][Time]), i > 0 ? Milliseconds(rows[i - 1][Time]) : 0);
        EXPECT_EQ(rows[i][Shown], "54");
        EXPECT_EQ(rows[i][Unit], "mT");
        EXPECT_EQ(rows[i][Range], "100");
        EXPECT_EQ(rows[i][Frequency], "");
        EXPECT_EQ(rows[i][Calibration], "1.07");
        EXPECT_EQ(rows[i][Status], "ok");
        // The Windows program's extended-precision steps may end a unit in
        // the last place away from the Linux computation.
        const double expected = SquareReading(581, 1.07L);
        exact += std::abs(std::stod(rows[i][ReadingColumn]) - expected) <=
                 4 * std::numeric_limits<double>::epsilon() * expected;
    }
    EXPECT_GE(exact, 3);
    EXPECT_NEAR(Milliseconds(rows.back()[Time]), closed, 5000) << rows.back()[Time];
    const std::string offset = rows.back()[Time].substr(23);
    EXPECT_TRUE(offset == "+01:00" || offset == "+02:00") << offset;
}

// Headless, the Windows program shows no window and no box: its rows go to
// the record, each of its boxes to standard error as one timed line, and a
// close request for its hidden window (what taskkill and the end of a
// session send) ends it with exit code 0 and whole rows.
TEST_F(WineMeter, HeadlessWritesRowsWithNoWindowShown)
{
    char dir[] = "/tmp/talvek-wine-headless-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string log = std::string(dir) + "/readings.csv";
    const std::string errors = Traces + "/stderr.txt";
    ASSERT_TRUE(Audio.Start()) << "the private audio server did not start";
    Feed(581);
    Options = {"--headless", "--log", "Z:" + log};
    StartMeter();
    const auto rowsAfter = [&](std::size_t Count, std::chrono::seconds Within) {
        const auto deadline = std::chrono::steady_clock::now() + Within;
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(300ms);
            EXPECT_FALSE(MainWindowShown());
            EXPECT_TRUE(Boxes().empty());
            const std::string text = Contents(log);
            const std::size_t end = text.rfind("\r\n");
            if (end != std::string::npos && RowsOf(text.substr(0, end + 2)).size() >= Count)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(rowsAfter(6, 30s)) << Contents(errors);
    Audio.Kill();
    const std::size_t before = RowsOf(Contents(log)).size();
    EXPECT_TRUE(rowsAfter(before + 3, 15s)) << Contents(errors);
    EXPECT_EQ(RunToEnd({TALVEK_WINE_RUN, "taskkill", "/im", "talvek.exe"}), 0);
    EXPECT_EQ(AwaitExit(Meter, WineCloseBound), 0);

    const std::vector<RecordRow> rows = RowsOf(Contents(log));
    const std::string lines = Contents(errors);
    std::filesystem::remove_all(dir);
    int ok = 0, failed = 0;
    for (const RecordRow& row : rows) {
        if (row[Status] == "ok") {
            ++ok;
            EXPECT_EQ(row[Shown], "50");
        } else {
            ++failed;
        }
    }
    EXPECT_GE(ok, 6);
    EXPECT_GE(failed, 2);
    // A line per box: the local time, then the text.
    EXPECT_TRUE(std::regex_search(
        lines,
        std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d (Vstupni|Chyba|MMSYSERR))")))
        << lines;
}

// The Windows program with its window serves its readings to a client on
// the Linux side: the metrics of the cycles it measures, and the page.
TEST_F(WineMeter, ServesItsMetricsAndPageToALinuxClient)
{
    ASSERT_TRUE(Audio.Start()) << "the private audio server did not start";
    Feed(581);
    Options = {"--serve", "0"};
    StartMeter();
    EXPECT_FALSE(AwaitNeedle(Range100Target(581), 30s).isNull());
    std::smatch url;
    const std::string lines = Contents(Traces + "/stderr.txt");
    ASSERT_TRUE(
        std::regex_search(lines, url, std::regex(R"(talvek: serving (http://127\.0\.0\.1:\d+/))")))
        << lines;
    const std::string scrape =
        OutputOf({"curl", "-sS", "--max-time", "10", url.str(1) + "metrics"});
    EXPECT_TRUE(std::regex_search(scrape, std::regex(R"(\ntalvek_reading 50\.01)"))) << scrape;
    EXPECT_TRUE(
        std::regex_search(scrape, std::regex(R"(\ntalvek_cycles_total\{status="ok"\} [1-9])")))
        << scrape;
    EXPECT_NE(scrape.find("talvek_build_info{version=\"" TALVEK_PROJECT_VERSION), std::string::npos)
        << scrape;
    EXPECT_EQ(CloseMeter(WineCloseBound), 0);
}

// The Windows program and the Linux one, headless on the same source at
// once, give the same field and exposure for the same mixtures of tones: a
// mixture of some 30 cycles a block and more, a flat-topped mains whose
// weighted peak is below its sum, and a tone beyond the card's range (whose
// harmonics stay off the band's edge). The tones' figures agree within
// 0.1 %; the field within 0.6 %, as it takes the part cycles at the ends of
// blocks that begin at other times (0.57 % for the mains).
TEST_F(WineMeter, GivesTheFieldOfTheLinuxProgram)
{
    char dir[] = "/tmp/talvek-wine-field-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string windowsLog = std::string(dir) + "/onWindows.csv";
    const std::string linuxLog = std::string(dir) + "/onLinux.csv";
    ASSERT_TRUE(Audio.Start()) << "the private audio server did not start";
    Audio.Feed(FeedArguments({}));
    Options = {"--headless", "--log", "Z:" + windowsLog};
    StartMeter();
    pid_t linuxMeter =
        SpawnLogged({"env", "-u", "DISPLAY", ProgramUnderTest(), "--headless", "--log", linuxLog},
                    std::string(dir) + "/onLinux.txt");
    ASSERT_GT(linuxMeter, 0);
    const auto rowsOf = [&](const std::string& Log) {
        const std::string text = Contents(Log);
        const std::size_t end = text.rfind("\r\n");
        return end == std::string::npos ? std::vector<RecordRow>{}
                                        : RowsOf(text.substr(0, end + 2));
    };
    // Both measuring (Wine's start takes seconds), then the mixtures.
    const auto awaitRows = [&](auto Enough) {
        const auto deadline = std::chrono::steady_clock::now() + 40s;
        while (std::chrono::steady_clock::now() < deadline &&
               !(Enough(rowsOf(windowsLog)) && Enough(rowsOf(linuxLog))))
            std::this_thread::sleep_for(500ms);
    };
    awaitRows([](const std::vector<RecordRow>& Rows) { return Rows.size() >= 2; });
    const std::vector<FieldMix> table = {
        {{{150, 40}, {1000, 16}, {2000, 8}}}, {{{50, 100}, {150, -40}}}, {{{700, 200}}}};
    const FeedSchedule schedule = FeedTable(Audio, table, 4);
    awaitRows([&](const std::vector<RecordRow>& Rows) {
        return !Rows.empty() && Milliseconds(Rows.back()[Time]) > schedule.EndMs() + 1500;
    });
    Stop(linuxMeter);
    EXPECT_EQ(RunToEnd({TALVEK_WINE_RUN, "taskkill", "/im", "talvek.exe"}), 0);
    EXPECT_EQ(AwaitExit(Meter, WineCloseBound), 0);
    const std::vector<RecordRow> windowsRows = rowsOf(windowsLog), linuxRows = rowsOf(linuxLog);
    std::filesystem::remove_all(dir);
    for (std::size_t k = 0; k < table.size(); ++k) {
        SCOPED_TRACE(Describe(table[k]));
        const std::optional<MixFigures> onWindows =
            FiguresOf(windowsRows, schedule, k, Strongest(table[k]));
        const std::optional<MixFigures> onLinux =
            FiguresOf(linuxRows, schedule, k, Strongest(table[k]));
        ASSERT_TRUE(onWindows) << Contents(Traces + "/stderr.txt");
        ASSERT_TRUE(onLinux);
        EXPECT_NEAR(onWindows->Field, onLinux->Field, 0.006 * onLinux->Field);
        for (const auto& [what, windowsValue, linuxValue] :
             {std::tuple{"public", onWindows->Public, onLinux->Public},
              std::tuple{"occupational", onWindows->Occupational, onLinux->Occupational},
              std::tuple{"public wpm", onWindows->PublicWpm, onLinux->PublicWpm},
              std::tuple{"occupational wpm", onWindows->OccupationalWpm, onLinux->OccupationalWpm}})
            EXPECT_NEAR(windowsValue, linuxValue, 0.001 * linuxValue) << what;
        ASSERT_EQ(onWindows->Thd.has_value(), onLinux->Thd.has_value());
        if (onLinux->Thd) {
            EXPECT_NEAR(*onWindows->Thd, *onLinux->Thd, 0.001);
        }
        EXPECT_EQ(onWindows->Overrange, onLinux->Overrange);
    }
    // And as the physics has it: 0.2 of each public level, 0.5 of it at
    // the peak of the flat-topped mains, and the cut tone.
    const std::optional<MixFigures> mixture = FiguresOf(linuxRows, schedule, 0, 150);
    const std::optional<MixFigures> mains = FiguresOf(linuxRows, schedule, 1, 50);
    const std::optional<MixFigures> cut = FiguresOf(linuxRows, schedule, 2, 700);
    ASSERT_TRUE(mixture && mains && cut);
    EXPECT_NEAR(mixture->Field, std::sqrt(40.0 * 40 + 16 * 16 + 8 * 8), 0.01 * 43.8);
    EXPECT_NEAR(mixture->Public, 0.6, 0.01 * 0.6);
    EXPECT_NEAR(mains->PublicWpm, 0.4965, 0.03 * 0.4965);
    EXPECT_EQ(mixture->Overrange, 0);
    EXPECT_EQ(cut->Overrange, 1);
}

// The devices of Wine's winmm by number: the sound server's default source
// first, marked default, then each source by its description. The program
// records the one chosen by number or by description, whatever the
// default, and refuses a name that no device has before any window.
TEST_F(WineMeter, ListsTheDevicesAndRecordsTheChosenOne)
{
    constexpr int SecondLevel = 4066; // reads 349.9, the test source 50.01
    ASSERT_TRUE(Audio.Start()) << "the private audio server did not start";
    Feed(581);
    ASSERT_TRUE(Audio.AddSource("second", {"square", "50", std::to_string(SecondLevel)}));
    // A FIFO source is described by its path, which Wine's device names cut
    // short; the same source under a name of its own.
    ASSERT_EQ(RunToEnd({"pactl", "load-module", "module-remap-source", "master=second",
                        "source_name=described", "source_properties=device.description=Second"}),
              0);

    // Wine numbers a device it sees for the first time after those it knew,
    // and from then on in the order of the random keys it files them under:
    // the numbers of a first listing need not hold for the next process.
    // The second listing's do, as long as the devices stay.
    const RunResult first = RunCaptured({TALVEK_WINE_RUN, WindowsProgram(), "--list-devices"});
    EXPECT_EQ(first.Exit, 0) << first.Err;
    const RunResult listed = RunCaptured({TALVEK_WINE_RUN, WindowsProgram(), "--list-devices"});
    EXPECT_EQ(listed.Exit, 0) << listed.Err;
    std::istringstream lines(listed.Out);
    std::vector<std::string> defaults;
    std::string second;
    int number = 0;
    for (std::string line; std::getline(lines, line); ++number) {
        line.erase(line.find_last_not_of('\r') + 1);
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        ASSERT_TRUE(fields.size() == 2 || (fields.size() == 3 && fields[2] == "default")) << line;
        EXPECT_EQ(fields[0], std::to_string(number));
        if (fields[1] == "Second")
            second = fields[0];
        if (fields.size() == 3)
            defaults.push_back(fields[0]);
    }
    EXPECT_EQ(defaults, std::vector<std::string>{"0"});
    ASSERT_FALSE(second.empty()) << listed.Out;

    char dir[] = "/tmp/talvek-wine-device-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    for (const std::string& chosen : {second, std::string("Second")}) {
        SCOPED_TRACE(chosen);
        const std::string log = std::string(dir) + "/readings-" + chosen + ".csv";
        Options = {"--log", "Z:" + log, "--device", chosen};
        StartMeter();
        std::vector<RecordRow> rows;
        for (int tries = 0; tries < 200 && rows.size() < 4; ++tries) {
            std::this_thread::sleep_for(100ms);
            const std::string text = Contents(log);
            if (text.find("\r\n") != std::string::npos)
                rows = RowsOf(text);
        }
        EXPECT_EQ(CloseMeter(WineCloseBound), 0);
        EXPECT_GE(rows.size(), 4u);
        const double expected = SquareReading(SecondLevel);
        for (const RecordRow& row : rows) {
            ASSERT_EQ(row[Status], "ok") << row[Time];
            EXPECT_NEAR(std::stod(row[ReadingColumn]), expected,
                        4 * std::numeric_limits<double>::epsilon() * expected)
                << row[Time];
        }
    }
    std::filesystem::remove_all(dir);

    const RunResult refused = RunCaptured({TALVEK_WINE_RUN, WindowsProgram(), "--device", "Nic"});
    EXPECT_EQ(refused.Exit, 2);
    EXPECT_NE(refused.Err.substr(0, refused.Err.find('\n')).find("\"Nic\""), std::string::npos)
        << refused.Err;
}

// The numbers the devices have in a listing: by their descriptions.
std::map<std::string, int> DeviceNumbers(const std::string& Listing)
{
    std::map<std::string, int> numbers;
    std::istringstream lines(Listing);
    for (std::string line; std::getline(lines, line);) {
        line.erase(line.find_last_not_of('\r') + 1);
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::size_t end = line.find('\t', tab + 1);
        numbers[line.substr(tab + 1, end == std::string::npos ? end : end - tab - 1)] =
            std::stoi(line.substr(0, tab));
    }
    return numbers;
}

// A device that goes moves the numbers of the devices after it (Wine numbers
// them anew for each process it starts). The device chosen by name is the
// one measured whatever its number; removed while the program measures, it
// is reported at every cycle, and no other device is recorded in its place.
TEST_F(WineMeter, AChosenDeviceIsFoundByItsNameWhateverItsNumber)
{
    ASSERT_TRUE(Audio.Start()) << "the private audio server did not start";
    Feed(581);
    // Sources of descriptions of their own, over FIFO sources of two levels
    // other than the test source's.
    struct Source {
        std::string Name;
        int Level;
    };
    const std::map<std::string, Source> sources{{"Second", {"second", 4066}},
                                                {"Third", {"third", 2030}}};
    for (const auto& [description, source] : sources) {
        ASSERT_TRUE(Audio.AddSource(source.Name, {"square", "50", std::to_string(source.Level)}));
        ASSERT_EQ(RunToEnd({"pactl", "load-module", "module-remap-source", "master=" + source.Name,
                            "source_name=" + source.Name + "-named",
                            "source_properties=device.description=" + description}),
                  0);
    }
    // A first listing numbers new devices after those Wine knew; from the
    // second on they keep their order as long as they stay.
    const auto list = [&] {
        const RunResult listed = RunCaptured({TALVEK_WINE_RUN, WindowsProgram(), "--list-devices"});
        EXPECT_EQ(listed.Exit, 0) << listed.Err;
        return DeviceNumbers(listed.Out);
    };
    list();
    std::map<std::string, int> numbers = list();
    ASSERT_EQ(numbers.count("Second") + numbers.count("Third"), 2u);
    // The one listed first goes: the other moves up one.
    const bool secondFirst = numbers["Second"] < numbers["Third"];
    const std::string gone = secondFirst ? "Second" : "Third";
    const std::string chosen = secondFirst ? "Third" : "Second";
    const int numberBefore = numbers[chosen];
    ASSERT_TRUE(Audio.RemoveSource(sources.at(gone).Name + "-named"));
    numbers = list();
    ASSERT_EQ(numbers.count(chosen), 1u);
    EXPECT_EQ(numbers[chosen], numberBefore - 1) << "the numbers did not move";

    char dir[] = "/tmp/talvek-wine-renumbered-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string log = std::string(dir) + "/readings.csv";
    const std::string errors = Traces + "/stderr.txt";
    Options = {"--headless", "--log", "Z:" + log, "--device", chosen};
    StartMeter();
    const auto rows = [&] {
        const std::string text = Contents(log);
        const std::size_t end = text.rfind("\r\n");
        return end == std::string::npos ? std::vector<RecordRow>{}
                                        : RowsOf(text.substr(0, end + 2));
    };
    // Rows after the first After of which Count pass Accept, within the time.
    const auto awaitRows = [&](std::size_t After, int Count, auto Accept,
                               std::chrono::seconds Within) {
        const auto deadline = std::chrono::steady_clock::now() + Within;
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(200ms);
            const std::vector<RecordRow> now = rows();
            if (static_cast<int>(std::count_if(now.begin() + std::min(After, now.size()), now.end(),
                                               Accept)) >= Count)
                return true;
        }
        return false;
    };
    const auto ok = [](const RecordRow& Row) { return Row[Status] == "ok"; };
    const auto failed = [](const RecordRow& Row) { return Row[Status] != "ok"; };
    ASSERT_TRUE(awaitRows(0, 4, ok, 30s)) << Contents(errors);
    ASSERT_TRUE(Audio.RemoveSource(sources.at(chosen).Name + "-named"));
    const std::size_t removedAfter = rows().size();
    // A cycle whose open fails takes a second or two under Wine.
    EXPECT_TRUE(awaitRows(removedAfter, 4, failed, 20s)) << Contents(errors);
    EXPECT_EQ(RunToEnd({TALVEK_WINE_RUN, "taskkill", "/im", "talvek.exe"}), 0);
    EXPECT_EQ(AwaitExit(Meter, WineCloseBound), 0);

    const std::vector<RecordRow> recorded = RowsOf(Contents(log));
    const std::string lines = Contents(errors);
    std::filesystem::remove_all(dir);
    const double expected = SquareReading(sources.at(chosen).Level);
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        const RecordRow& row = recorded[i];
        if (row[Status] != "ok")
            continue;
        // The one row whose block was under way as the source went may be
        // the last of it; none comes after the failures began.
        EXPECT_LE(i, removedAfter) << row[Time] << " was measured after the device went";
        EXPECT_NEAR(std::stod(row[ReadingColumn]), expected,
                    4 * std::numeric_limits<double>::epsilon() * expected)
            << row[Time];
    }
    EXPECT_NE(lines.find("Chyba pri otevreni vstupniho kanalu"), std::string::npos) << lines;
}

// Started from a shell, the Windows program answers on the streams it was
// given, as the Linux one does.
TEST(WineCommandLine, AnswersOnTheStreamsItWasGiven)
{
    ExpectCommandLineAnswers({TALVEK_WINE_RUN, WindowsProgram()});
}

// Started from the desktop, the program has no streams and no console to
// answer on: it shows the answer in a box, and ends when the box is closed.
TEST_F(WineMeter, WithoutStreamsItAnswersInABox)
{
    Meter = Spawn({TALVEK_WINE_RUN, WindowsBuild + "/tests/launch_detached.exe",
                   "Z:" + WindowsProgram(), "--version"});
    ASSERT_GT(Meter, 0);
    const std::string text = AwaitBoxText(20000ms, "TALVEK");
    EXPECT_PRED2(ReadsAs, text.substr(0, 12), "talvek " TALVEK_PROJECT_VERSION) << text;
    ASSERT_EQ(Boxes("TALVEK").size(), 1u);
    Display.PressKey(Boxes("TALVEK").front(), "Return");
    int status = -1;
    for (int tries = 0; tries < 500 && waitpid(Meter, &status, WNOHANG) != Meter; ++tries)
        std::this_thread::sleep_for(10ms);
    Meter = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A crash of the Windows program writes the exception and the stack, from
// the faulting function up, to standard error before the process ends.
TEST(WineCrash, LeavesTheExceptionAndTheStackOnStandardError)
{
    const std::string probe = WindowsBuild + "/tests/crash_probe.exe";
    const RunResult crashed = RunCaptured({TALVEK_WINE_RUN, probe});
    EXPECT_NE(crashed.Exit, 0);
    EXPECT_LT(crashed.Exit, 128) << "Wine itself ended by a signal";
    const std::string trace = Symbolized(crashed.Err, probe);
    const auto at = trace.find("talvek: pád programu, výjimka 0xc0000005\n");
    ASSERT_NE(at, std::string::npos) << crashed.Err;
    // The frames in order: the faulting function first, then its callers.
    std::size_t from = at;
    for (const char* function : {"WriteThroughNull", "CallsTheFault", "main"}) {
        const auto found = trace.find(function, from);
        EXPECT_NE(found, std::string::npos) << function << " in\n" << trace;
        from = found == std::string::npos ? from : found;
    }
}

} // namespace
