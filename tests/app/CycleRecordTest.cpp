#include "app/CycleRecord.h"
#include "app/FieldCycle.h"
#include "capture/Vzorky.h"
#include "display/DisplayVariables.h"
#include "measure/MeasureVariables.h"
#include "record/ReadingLog.h"
#include "support/BoxRecorder.h"
#include "support/ScriptedDriver.h"
#include "support/WindowFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{

namespace fs = std::filesystem;

std::vector<std::string> Split(const std::string& Row)
{
    std::vector<std::string> fields;
    std::stringstream in(Row);
    for (std::string field; std::getline(in, field, ',');)
        fields.push_back(field);
    if (!Row.empty() && Row.back() == ',')
        fields.emplace_back();
    return fields;
}

std::string Trim(const std::string& Text)
{
    const auto first = Text.find_first_not_of(' ');
    return first == std::string::npos ? ""
                                      : Text.substr(first, Text.find_last_not_of(' ') - first + 1);
}

class CycleRecord : public testing::Test
{
protected:
    void SetUp() override
    {
        MainWindow();
        Path = (fs::temp_directory_path() / ("talvek-cycle-" + std::to_string(getpid()) + ".csv"))
                   .string();
        fs::remove(Path);
    }
    void TearDown() override
    {
        ReadingLog.Close();
        fs::remove(Path);
        Form1->rukovidigitlnvoltmmetrV11Click(nullptr);
    }
    void Cycle()
    {
        bool done = true;
        Form1->MyIdleEvent(Application, done);
    }
    // The rows after the header, CRLF taken off, split into fields.
    std::vector<std::vector<std::string>> Rows() const
    {
        std::ifstream in(Path, std::ios::binary);
        std::vector<std::vector<std::string>> rows;
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line + "\n", LogHeader);
        while (std::getline(in, line)) {
            EXPECT_EQ(line.back(), '\r');
            rows.push_back(Split(line.substr(0, line.size() - 1)));
        }
        return rows;
    }
    ScriptedDriver Driver;
    std::string Path;
};

// A 50 Hz sine on the first channel.
void Sine(ScriptedDriver& Driver, int Amplitude)
{
    for (int w = 0; w < 20001; w += 2)
        Driver.Block[w] = static_cast<std::uint16_t>(static_cast<std::int16_t>(
            std::lround(Amplitude * std::sin(2 * M_PI * 50 * (w / 2) / 44100.0))));
}

TEST_F(CycleRecord, EachCycleGivesARowOfWhatTheWindowShows)
{
    std::string error;
    ASSERT_TRUE(ReadingLog.Open(Path, error)) << error;
    struct Step {
        int Amplitude;
        bool FrequencyMode;
    };
    const Step steps[] = {{800, false}, {8000, false}, {20000, true}, {800, true}};
    std::vector<std::string> shown, units, frequencies;
    std::vector<double> readings;
    for (const Step& step : steps) {
        Sine(Driver, step.Amplitude);
        if (step.FrequencyMode)
            Form1->digitlnvoltmetrV1adigitlnmifrekvence1Click(nullptr);
        Cycle();
        readings.push_back(Reading);
        shown.push_back(
            Trim(step.FrequencyMode ? Form1->Panel10->Caption() : Form1->Panel4->Caption()));
        units.push_back(Form1->Panel2->Caption());
        frequencies.push_back(step.FrequencyMode ? Trim(Form1->Panel9->Caption()) : "");
    }
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), std::size(steps));
    // Sines of 800, 8000 and 20000 read 48.7, 487 and 1217.
    const char* ranges[] = {"100", "500", "2000", "100"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(rows[i].size(), 16u);
        EXPECT_EQ(std::stod(rows[i][1]), readings[i]);
        EXPECT_EQ(rows[i][2], shown[i]);
        EXPECT_EQ(rows[i][3], units[i]);
        EXPECT_EQ(rows[i][4], ranges[i]);
        EXPECT_EQ(rows[i][5], frequencies[i]);
        EXPECT_EQ(rows[i][6], "1.00");
        EXPECT_EQ(rows[i][7], "ok");
    }
    EXPECT_EQ(rows[2][5], "50Hz");
    // A tone at the reference frequency: its field is its reading; the
    // tone's own field (the sine's RMS at the reading's scale) is 1/200 of
    // the public reference level and 1/1000 of the workers'.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(std::stod(rows[i][8]), readings[i], 0.005 * readings[i]);
        EXPECT_NEAR(std::stod(rows[i][9]), 50, 0.01);
        EXPECT_LT(std::stod(rows[i][10]), 0.01);
        const double tone =
            steps[i].Amplitude / std::sqrt(2.0) * 0.1217268 * std::sqrt(10001.0 / 20001);
        EXPECT_NEAR(std::stod(rows[i][11]), tone / 200, 1e-3 * tone / 200);
        EXPECT_NEAR(std::stod(rows[i][12]), tone / 1000, 1e-3 * tone / 1000);
        // Within the card's range; a single tone's weighted peak is the sum.
        EXPECT_EQ(rows[i][13], "0");
        EXPECT_EQ(rows[i][14], rows[i][11]);
        EXPECT_EQ(rows[i][15], rows[i][12]);
    }
}

// The calibration scales the field as it does the reading; a block of
// silence has a field of 0, and no tone; the first channel at an end of the
// card's range is overloaded, the second is not measured.
TEST_F(CycleRecord, TheFieldTakesTheReadingsScale)
{
    std::string error;
    ASSERT_TRUE(ReadingLog.Open(Path, error)) << error;
    Sine(Driver, 8000);
    Form1->ScrollBar1->SetPosition(150);
    Cycle();
    const double calibrated = Reading;
    Form1->ScrollBar1->SetPosition(100);
    Driver.FillChannels(0, 0x7FFF);
    Cycle();
    Driver.FillChannels(0x8000, 0);
    Cycle();
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(rows[0].size(), 16u);
    EXPECT_NEAR(std::stod(rows[0][8]), calibrated, 0.005 * calibrated);
    EXPECT_EQ(rows[0][13], "0");
    EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 8, rows[1].end()),
              (std::vector<std::string>{"0", "", "", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(rows[2][13], "1");
}

// The blocks that followed each other make one stretch; a cycle without
// its block, a block the driver did not continue, or one of another
// calibration, begins it anew.
TEST_F(CycleRecord, AStretchOfBlocksGoesOnOnlyWhileTheyFollowEachOther)
{
    SetFieldSettings({}); // no blocks of an earlier test
    Sine(Driver, 800);
    Driver.Follows = true;
    const auto follows = [&] {
        Cycle();
        return CycleBlockFollows;
    };
    Cycle(); // the first block of the stretch, whatever came before
    EXPECT_TRUE(follows());
    EXPECT_TRUE(follows());
    Driver.Stall = true;
    BoxRecorder boxes;
    EXPECT_FALSE(follows()) << "a cycle without its block";
    Driver.Stall = false;
    EXPECT_FALSE(follows()) << "the first block after a cycle without one";
    EXPECT_TRUE(follows());
    Driver.Follows = false;
    EXPECT_FALSE(follows()) << "a block that the driver did not continue";
    Driver.Follows = true;
    EXPECT_TRUE(follows());
    Form1->ScrollBar1->SetPosition(101);
    EXPECT_FALSE(follows()) << "the first block of another calibration";
    EXPECT_TRUE(follows());
    Form1->ScrollBar1->SetPosition(100);
    EXPECT_FALSE(follows()) << "the first block of the calibration before";
}

TEST_F(CycleRecord, ACycleWithoutItsBlockGivesARowWithTheMeasuredFieldsEmpty)
{
    std::string error;
    ASSERT_TRUE(ReadingLog.Open(Path, error)) << error;
    BoxRecorder boxes;
    Driver.OpenResult = MMSYSERR_BADDEVICEID;
    Cycle();
    // The boxes of the capture are as they were; the record adds none.
    EXPECT_EQ(boxes.Texts, (std::vector<std::string>{"Chyba pri otevreni vstupniho kanalu",
                                                     "MMSYSERR_BADDEVICEID..2"}));
    Driver.OpenResult = MMSYSERR_NOERROR;
    Driver.Stall = true;
    Cycle();
    EXPECT_EQ(boxes.Texts.back(), "Vstupni kanal nedodal data");
    Driver.Stall = false;
    Sine(Driver, 800);
    Cycle();
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(rows[0].begin() + 1, rows[0].end()),
              (std::vector<std::string>{"", "", "", "", "", "1.00", "device-error", "", "", "", "",
                                        "", "", "", ""}));
    EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 1, rows[1].end()),
              (std::vector<std::string>{"", "", "", "", "", "1.00", "no-data", "", "", "", "", "",
                                        "", "", ""}));
    EXPECT_EQ(rows[2][7], "ok");
    EXPECT_NE(rows[2][8], "");
}

TEST_F(CycleRecord, AFailedWriteIsReportedOnceAndMeasuringGoesOn)
{
    std::string error;
    ASSERT_TRUE(ReadingLog.Open("/dev/full", error)) << error;
    BoxRecorder boxes;
    for (int amplitude : {800, 1600, 3200}) {
        Sine(Driver, amplitude);
        Cycle();
        // 10001 values are not a whole number of periods: within 1 %.
        const double expected =
            amplitude * std::sqrt(0.5) * std::sqrt(10001.0 / 20001.0) * 0.1217268;
        EXPECT_NEAR(Reading, expected, 0.01 * expected);
    }
    // The tries that come due fail as the first did, without a box.
    RecordCycle(false, std::chrono::steady_clock::now() + TReadingLog::RetryEvery);
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_EQ(boxes.Texts[0],
              "Záznam měření do souboru /dev/full byl zastaven: No space left on device");
}

// A box stops the measuring until it is answered: the window has one for a
// failed record, and the record's return and a second failure pass without
// one. (A folder put at the record's path makes it fail.)
TEST_F(CycleRecord, TheWindowHasOneBoxForAFailedRecordWhateverFollows)
{
    std::string error;
    ASSERT_TRUE(ReadingLog.Open(Path, error)) << error;
    BoxRecorder boxes;
    const auto blocked = [&] {
        fs::remove(Path);
        fs::create_directory(Path);
    };
    Sine(Driver, 800);
    Cycle();
    blocked();
    Cycle();
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_EQ(boxes.Texts[0], "Záznam měření do souboru " + Path +
                                  " byl zastaven: cannot open the log file " + Path +
                                  ": Is a directory");
    fs::remove(Path);
    const auto later = std::chrono::steady_clock::now() + TReadingLog::RetryEvery;
    RecordCycle(false, later);
    EXPECT_EQ(Rows().size(), 1u) << "the record did not return";
    blocked();
    RecordCycle(false, later + std::chrono::seconds(1));
    EXPECT_EQ(boxes.Texts.size(), 1u);
    fs::remove(Path);
}

} // namespace
