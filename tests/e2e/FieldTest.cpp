// The real program's field analysis through a private sound server and its
// record: sums of sines, each tone given as the field it stands for, read
// against the physics (the field sqrt(sum B_i^2), the exposure index sum
// B_i / RL(f_i), the fundamental, the THD). One feed plays a table of
// mixtures, a few seconds each, to meters of several options at once; a
// meter whose record was begun with eight columns goes on in them.
#include "e2e/FieldFeed.h"
#include "e2e/HeadlessMeter.h"
#include "support/Spawn.h"

#include <signal.h>

#include <cmath>
#include <fstream>
#include <map>

namespace
{

using namespace std::chrono_literals;

// Mains of 80 uT with its harmonics 2 to 25 of 0.5 uT each, below the
// list's 1 %.
FieldMix HarmonicRichMains()
{
    FieldMix mains{{{50, 80}}};
    for (int h = 2; h <= 25; ++h)
        mains.Tones.push_back({50.0 * h, 0.5});
    return mains;
}

// Tones of equal field at 16.7 Hz to 2 kHz, each reference level's half,
// a mixture for each sum, mains with its third harmonic at 20 %.
const std::vector<FieldMix> Table = {
    {{{16.7, 40}}},
    {{{50, 40}}},
    {{{150, 40}}},
    {{{50, 100}}},
    {{{1000, 40}}},
    {{{50, 60}, {1000, 16}}},
    {{{2000, 40}}},
    {{{50, 50}, {150, 10}}},
    {{{16.7, 150}}},
    // Mains whose third harmonic's peak meets its own (a pointed wave), and
    // one whose third flattens it; a field beyond the card's range at 1 kHz.
    {{{50, 100}, {150, 40}}},
    {{{50, 100}, {150, -40}}},
    {{{1000, 150}}},
    // Two tones 15 Hz apart, each within the other's main lobe.
    {{{500, 20}, {515, 15}}},
    HarmonicRichMains(),
};

// The figures a mixture's rows must show, within the bounds stated.
struct Expected {
    std::size_t Mix;
    double Field, FieldWithin; // uT, relative
    std::optional<double> Public, Occupational;
    std::optional<double> Thd;
    // By the weighted peak method: the summation's, unless given or not
    // checked (it is never above the summation).
    std::optional<double> PublicWpm = {};
    bool Overrange = false;
    bool WpmChecked = true;
};

// The public reference level at 16.7 Hz, 5e-3 T / f, in uT.
const double PublicAt16_7 = 5000 / 16.7;

const Expected Physics[] = {
    // Equal fields read equal, whatever their frequency.
    {0, 40, 0.03, 40 / PublicAt16_7, 40 / (5 * PublicAt16_7), {}},
    {1, 40, 0.03, 0.2, 0.04, {}},
    {2, 40, 0.03, 0.2, 0.04, {}},
    {6, 40, 0.03, 1, 40 / 150.0, {}},
    // 100 uT at 50 Hz is half the public level, a tenth of the workers'.
    {3, 100, 0.03, 0.5, 0.1, {}},
    // 40 uT at 1 kHz is half the public level (80 uT there).
    {4, 40, 0.03, 0.5, 40 / 300.0, {}},
    // 0.3 + 0.2 of the public level; 1 kHz is the mains' 20th harmonic.
    {5, std::sqrt(60.0 * 60 + 16 * 16), 0.03, 0.5, 0.06 + 16 / 300.0, 16 / 60.0},
    // 20 % of a third harmonic: sqrt(1.04) times the fundamental's field.
    {7, std::sqrt(1.04) * 50, 0.02, 0.25 + 0.05, 0.05 + 0.01, 0.2},
    // 150 uT at 16.7 Hz is half the public level.
    {8, 150, 0.03, 150 / PublicAt16_7, {}, {}},
    // The summation adds 0.5 and 0.2 of the public level; the weighted
    // peak does only where the peaks meet.
    {9, std::sqrt(100.0 * 100 + 40 * 40), 0.02, 0.7, 0.14, 0.4, 0.7},
    {10, std::sqrt(100.0 * 100 + 40 * 40), 0.02, 0.7, 0.14, 0.4, 0.4965},
    // 150 uT at 1 kHz is 1.5 times a bare coil's full scale there: cut,
    // it reads some 117 uT, and says it is at least that.
    {11, 117, 0.1, {}, {}, {}, {}, true},
    // Each found on what the other leaves: 20 / 160 + 15 / (80000 / 515) of
    // the public level.
    {12, 25, 0.01, 0.125 + 15 * 515 / 80000.0, 20 * 500 / 300000.0 + 15 * 515 / 300000.0, {}},
    // Every harmonic counts in the exposure: 0.4 of the mains, 7 x 0.0025
    // up to 400 Hz and 0.5 f / 80000 above (0.400 for the listed tone
    // alone); for workers 0.08, 5 x 0.0005 up to 300 Hz and 0.5 f / 300000
    // above.
    {13,
     std::sqrt(80.0 * 80 + 24 * 0.25),
     0.01,
     0.4 + 0.0175 + 0.5 * 50 * 289 / 80000.0,
     0.08 + 0.0025 + 0.5 * 50 * 304 / 300000.0,
     std::sqrt(24 * 0.25) / 80,
     {},
     false,
     false},
};

class FieldMeters : public HeadlessMeter
{
protected:
    void TearDown() override
    {
        for (pid_t& meter : Others)
            Stop(meter);
        HeadlessMeter::TearDown();
    }

    // Another headless meter on the same source, with a record of its own.
    void StartAnother(const std::string& Name, std::vector<std::string> Given)
    {
        const std::string log = Dir + "/" + Name + ".csv";
        std::vector<std::string> command = {
            "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"};
        command.insert(command.end(), {ProgramUnderTest(), "--headless", "--log", log});
        command.insert(command.end(), Given.begin(), Given.end());
        Others.push_back(SpawnLogged(command, Dir + "/" + Name + ".txt"));
        ASSERT_GT(Others.back(), 0);
        Logs[Name] = log;
    }

    std::vector<pid_t> Others;
    std::map<std::string, std::string> Logs;
};

TEST_F(FieldMeters, TonesAndMixturesReadAsThePhysicsHasThem)
{
    ASSERT_TRUE(Audio.Start());
    Audio.Feed(FeedArguments({}));
    StartHeadless();
    StartAnother("flat", {"--probe", "flat"});
    StartAnother("sixty", {"--coil-reference", "60"});
    StartAnother("band", {"--band", "100-3000"});
    // A record begun before the field's columns.
    const std::string old = "time,reading,shown,unit,range,frequency,calibration,status\r\n"
                            "2026-12-16T10:00:00.000+01:00,,,,,,1.00,no-data\r\n";
    std::ofstream(Dir + "/old.csv", std::ios::binary) << old;
    StartAnother("old", {});
    for (const auto& [name, log] : Logs)
        ASSERT_TRUE(AwaitRows(0, 2, IsOk, 20s, log)) << name << ": " << Contents(log);
    ASSERT_TRUE(AwaitRows(0, 2, IsOk)) << Contents(ErrorFile);

    const FeedSchedule schedule = FeedTable(Audio, Table);
    ASSERT_TRUE(AwaitRows(
        0, 1,
        [&](const RecordRow& Row) { return Milliseconds(Row[Time]) > schedule.EndMs() + 1500; },
        60s))
        << Contents(ErrorFile);
    EXPECT_EQ(EndBy(SIGTERM), 0);
    for (pid_t& meter : Others)
        EXPECT_EQ(AwaitExit(meter, SignalBound), -1) << "ended before it was asked";
    for (pid_t& meter : Others) {
        kill(meter, SIGTERM);
        EXPECT_EQ(AwaitExit(meter, SignalBound), 0);
    }

    const std::string text = Contents(Log);
    EXPECT_EQ(text.substr(0, text.find("\r\n")),
              "time,reading,shown,unit,range,frequency,calibration,status,field,fundamental,thd,"
              "exposure_public,exposure_occupational,overrange,exposure_public_wpm,"
              "exposure_occupational_wpm");
    const std::vector<RecordRow> rows = RowsOf(text);
    for (const Expected& e : Physics) {
        const FieldMix& mix = Table[e.Mix];
        SCOPED_TRACE("mixture " + std::to_string(e.Mix) + ": " + Describe(mix));
        const std::optional<MixFigures> figures = FiguresOf(rows, schedule, e.Mix, Strongest(mix));
        ASSERT_TRUE(figures) << "fewer than 5 rows of it";
        EXPECT_NEAR(figures->Field, e.Field, e.FieldWithin * e.Field);
        EXPECT_NEAR(figures->Fundamental, Strongest(mix), 0.05);
        if (e.Public) {
            EXPECT_NEAR(figures->Public, *e.Public, 0.03 * *e.Public);
        }
        if (e.Occupational) {
            EXPECT_NEAR(figures->Occupational, *e.Occupational, 0.03 * *e.Occupational);
        }
        if (e.Thd) {
            ASSERT_TRUE(figures->Thd);
            EXPECT_NEAR(*figures->Thd, *e.Thd, 0.03 * *e.Thd);
        } else if (!e.Overrange && figures->Thd) {
            EXPECT_LT(*figures->Thd, 0.02);
        }
        // A cut tone has harmonics whose peaks need not meet its own.
        if (!e.Overrange && e.WpmChecked) {
            const double publicWpm = e.PublicWpm.value_or(figures->Public);
            EXPECT_NEAR(figures->PublicWpm, publicWpm, 0.03 * publicWpm);
        }
        EXPECT_LE(figures->PublicWpm, figures->Public * (1 + 1e-5));
        EXPECT_LE(figures->OccupationalWpm, figures->Occupational * (1 + 1e-5));
        EXPECT_EQ(figures->Overrange, e.Overrange ? 1 : 0);
    }
    // A tone at the reference frequency: the field is the reading.
    for (const std::size_t mains : {1, 3}) {
        const std::optional<MixFigures> figures = FiguresOf(rows, schedule, mains, 50);
        ASSERT_TRUE(figures);
        EXPECT_NEAR(figures->FieldOverReading, 1, 0.005) << Describe(Table[mains]);
    }

    // The options, each on one mixture of the same feed.
    struct OptionCase {
        const char* Meter;
        std::size_t Mix;
        double Field, FieldOverReading, Fundamental, Public;
    };
    const OptionCase options[] = {
        // A flat probe's field is its reading, at any frequency.
        {"flat", 2, 120, 1, 150, 0.6},
        // Made at 60 Hz, the scale gives a 50 Hz tone 60/50 of its reading.
        {"sixty", 3, 120, 1.2, 50, 0.6},
        // 100 Hz to 3 kHz: the third harmonic alone.
        {"band", 7, 10, 10 / std::sqrt(50.0 * 50 + 30 * 30), 150, 0.05},
    };
    for (const OptionCase& o : options) {
        SCOPED_TRACE(o.Meter);
        const std::optional<MixFigures> figures =
            FiguresOf(RowsOf(Contents(Logs[o.Meter])), schedule, o.Mix, o.Fundamental);
        ASSERT_TRUE(figures) << "fewer than 5 rows of " << Describe(Table[o.Mix]);
        EXPECT_NEAR(figures->Field, o.Field, 0.03 * o.Field);
        EXPECT_NEAR(figures->FieldOverReading, o.FieldOverReading, 0.03 * o.FieldOverReading);
        EXPECT_NEAR(figures->Public, o.Public, 0.03 * o.Public);
    }
    const std::optional<MixFigures> sixty =
        FiguresOf(RowsOf(Contents(Logs["sixty"])), schedule, 3, 50);
    ASSERT_TRUE(sixty);
    EXPECT_NEAR(sixty->FieldOverReading, 1.2, 0.005 * 1.2);

    // The old record went on in its eight columns, its first row kept.
    const std::string kept = Contents(Logs["old"]);
    EXPECT_EQ(kept.substr(0, old.size()), old);
    EXPECT_GE(RowsOf(kept).size(), 20u);
}

} // namespace
