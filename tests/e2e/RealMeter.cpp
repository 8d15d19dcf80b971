#include "e2e/RealMeter.h"
#include "support/Spawn.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>
#include <vector>

namespace
{

constexpr QRgb Aqua = 0x00FFFF;
constexpr QRgb White = 0xFFFFFF;
const char* const MainTitle = "TALVEK-TESLAMETR pro zvukovou kartu AUDIGI vstup LINE IN VORNHALL";

QRgb Rgb(const QImage& Image, int X, int Y)
{
    return Image.pixel(X, Y) & 0xFFFFFF;
}

// Rows of the screen above the meter picture: the base line is the band of
// rows that are aqua over most of their width, around y = 170.
int PictureTop(const QImage& Screen)
{
    int first = -1, last = -1;
    for (int y = 0; y < 400; ++y) {
        int aqua = 0;
        for (int x = 0; x < 800; ++x)
            aqua += Rgb(Screen, x, y) == Aqua;
        if (aqua > 600) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    return first < 0 ? -1 : (first + last) / 2 - 170;
}

// Columns left of the picture: those before the first black one in a row
// of the picture's black ground, left of any scale mark.
int PictureLeft(const QImage& Screen, int Top)
{
    for (int x = 0; x < 40; ++x)
        if (Rgb(Screen, x, Top + 200) == 0)
            return x;
    return 0;
}

// Centre of the white needle in one row of the picture, or -1.
double NeedleCentre(const QImage& Screen, int Top, int Y)
{
    const int left = PictureLeft(Screen, Top);
    int first = -1, last = -1;
    // A window frame as wide on the right as on the left.
    for (int x = left; x < 800 - left; ++x)
        if (Rgb(Screen, x, Top + Y) == White) {
            if (first < 0)
                first = x;
            last = x;
        }
    return first < 0 ? -1 : (first + last) / 2.0 - left;
}

// The needle's centre at picture row Y for a needle position.
double ExpectedNeedle(int Target, int Y)
{
    const double tip = std::nearbyint(Target * 0.785 + 85);
    return tip + (400 - tip) * (Y - 180) / 370.0;
}

bool IsAqua(QRgb Pixel)
{
    return (Pixel & 0xFFFFFF) == Aqua;
}
bool IsDark(QRgb Pixel)
{
    return qGray(Pixel) < 110;
}

// The one menu command drawn in black (the others are disabled, grey), in
// the menu bar's rows just above the picture.
QPoint EnabledMenuCommand(const QImage& Screen, int Top, int Left)
{
    QRect found;
    for (int y = std::max(Top - 18, 0); y < Top - 2; ++y)
        for (int x = Left; x < 800 - Left; ++x)
            if (qGray(Screen.pixel(x, y)) < 40)
                found |= QRect(x, y, 1, 1);
    return found.center();
}

} // namespace

bool ReadsAs(const std::string& Read, const std::string& Meant)
{
    // Edit distance, row by row.
    std::vector<size_t> row(Meant.size() + 1);
    for (size_t j = 0; j <= Meant.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= Read.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= Meant.size(); ++j) {
            const size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (Read[i - 1] != Meant[j - 1])});
            diagonal = above;
        }
    }
    return row[Meant.size()] <= 2;
}

int Range100Target(int Amplitude)
{
    return static_cast<int>(
        std::nearbyint(Amplitude * std::sqrt(10001.0 / 20001.0) * 0.1217268 * 8));
}

std::string RealMeter::Name(const std::string& What)
{
    std::filesystem::create_directories(TALVEK_ARTEFACTS);
    // The same test runs on both servers at once: each keeps its own files.
    return std::string(TALVEK_ARTEFACTS) + "/" + NameOf(Audio.Kind) + "-" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + What + "-" +
           std::to_string(++Shots);
}

void RealMeter::SetUp()
{
    ASSERT_TRUE(Display.Running()) << "no virtual display";
}

void RealMeter::TearDown()
{
    if (Meter <= 0)
        return;
    // Still running after the test: keep where its threads stand, for the
    // case that it hung.
    if (HasFailure())
        RunToEnd({"gdb", "-p", std::to_string(Meter), "-batch", "-ex",
                  "set logging file " + Name("stacks") + ".txt", "-ex", "set logging redirect on",
                  "-ex", "set logging enabled on", "-ex", "thread apply all bt"});
    Stop(Meter);
}

bool RealMeter::StartAudio(int Amplitude)
{
    if (!Audio.Start())
        return false;
    Feed(Amplitude);
    return true;
}

void RealMeter::Feed(int Amplitude)
{
    Audio.Feed({"square", "50", std::to_string(Amplitude)});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

std::string ProgramUnderTest()
{
    const char* named = std::getenv("TALVEK_PROGRAM_UNDER_TEST");
    return named != nullptr ? named : TALVEK_PROGRAM;
}

bool ProgramIsSanitized()
{
    // Such a program is linked against the sanitizer's runtime, which its
    // dynamic section, near the file's start, names.
    static const bool sanitized = [] {
        std::ifstream file(ProgramUnderTest(), std::ios::binary);
        std::string start(4 << 20, '\0');
        file.read(start.data(), static_cast<std::streamsize>(start.size()));
        start.resize(static_cast<std::size_t>(file.gcount()));
        return start.find("libasan.so") != std::string::npos;
    }();
    return sanitized;
}

std::vector<std::string> RealMeter::Program() const
{
    return {ProgramUnderTest()};
}

void RealMeter::StartMeter()
{
    // Named in the output, so that a run can show which program it tested.
    std::cout << "started:";
    for (const std::string& part : Program())
        std::cout << ' ' << part;
    std::cout << std::endl;
    Meter = Spawn(Program());
    ASSERT_GT(Meter, 0);
}

QImage RealMeter::AwaitNeedle(int Target, std::chrono::seconds Within)
{
    const auto deadline = std::chrono::steady_clock::now() + Within;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        QImage screen = Display.Screenshot(Name("screen") + ".png");
        const int top = screen.isNull() ? -1 : PictureTop(screen);
        if (top >= 0 &&
            std::abs(NeedleCentre(screen, top, 200) - ExpectedNeedle(Target, 200)) <= 2 &&
            std::abs(NeedleCentre(screen, top, 300) - ExpectedNeedle(Target, 300)) <= 2)
            return screen;
    }
    return {};
}

std::string RealMeter::SmallDigits(const QImage& Screen)
{
    const int top = PictureTop(Screen);
    const int left = PictureLeft(Screen, top);
    // Panel4 inside Panel1 (at 0, 320, with a 2-pixel border), inside its bevels.
    return ReadText(Screen, QRect(left + 18, top + 342, 345, 114), Name("digits"), IsAqua, 1.0 / 3,
                    "0123456789.");
}

int RealMeter::PictureTopOf(const QImage& Screen)
{
    return PictureTop(Screen);
}

int RealMeter::PictureLeftOf(const QImage& Screen)
{
    return PictureLeft(Screen, PictureTop(Screen));
}

QImage RealMeter::UnitLabel(const QImage& Screen)
{
    // Panel2 inside Panel1, inside its bevels.
    return Screen.copy(QRect(PictureLeftOf(Screen) + 442, PictureTop(Screen) + 342, 324, 114));
}

std::vector<unsigned long> RealMeter::Boxes(const std::string& Title) const
{
    return Display.WindowsTitled(Title);
}

QRect RealMeter::BoxTextArea(QRect Box) const
{
    return {Box.x() + 50, Box.y() + 5, Box.width() - 55, Box.height() - 45};
}

std::string RealMeter::AwaitBoxText(std::chrono::milliseconds Within, const std::string& Title)
{
    const auto deadline = std::chrono::steady_clock::now() + Within;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto boxes = Boxes(Title);
        if (!boxes.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let it paint
            const QRect box = Display.Geometry(boxes.front());
            const QImage screen = Display.Screenshot(Name("box") + ".png");
            return ReadText(screen, BoxTextArea(box), Name("box-text"), IsDark, 3);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

bool RealMeter::AnswerBoxesUntilNeedle(int Target, std::chrono::seconds Within)
{
    const auto deadline = std::chrono::steady_clock::now() + Within;
    while (std::chrono::steady_clock::now() < deadline) {
        for (unsigned long box : Boxes())
            Display.PressKey(box, "Return");
        if (!AwaitNeedle(Target, std::chrono::seconds(1)).isNull())
            return true;
    }
    return false;
}

bool RealMeter::MainWindowShown() const
{
    return !Display.WindowsTitled(MainTitle).empty();
}

int RealMeter::CloseMeter(std::chrono::milliseconds Within)
{
    const auto windows = Display.WindowsTitled(MainTitle);
    if (windows.empty())
        return -1;
    Display.Close(windows.front());
    const auto asked = std::chrono::steady_clock::now();
    const int exit = AwaitExit(Meter, Within);
    // Kept in the test report (--gtest_output=xml), for the record.
    if (exit >= 0)
        RecordProperty("CloseMs", int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - asked)
                                          .count()));
    return exit;
}

void RealMeter::ExpectNoServerBoxesThenClose(std::chrono::milliseconds FirstBoxWithin,
                                             std::chrono::milliseconds CloseWithin)
{
    StartMeter();
    EXPECT_PRED2(ReadsAs, AwaitBoxText(FirstBoxWithin), "Chyba pri otevreni vstupniho kanalu");
    ASSERT_EQ(Boxes().size(), 1u);
    Display.PressKey(Boxes().front(), "Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string code = AwaitBoxText(std::chrono::milliseconds(2000));
    EXPECT_TRUE(ReadsAs(code, "MMSYSERR_BADDEVICEID..2") || ReadsAs(code, "MMSYSERR_NODRIVER..6"))
        << code;
    // Closed while the box is up: the program ends, box and all.
    EXPECT_EQ(CloseMeter(CloseWithin), 0);
}

void RealMeter::ExpectCalibrationByMouse(std::chrono::seconds FirstReadingWithin,
                                         std::chrono::milliseconds CloseWithin)
{
    using namespace std::chrono_literals;
    ASSERT_TRUE(StartAudio(581)); // reads 50.01
    StartMeter();
    QImage screen = AwaitNeedle(400, FirstReadingWithin);
    ASSERT_FALSE(screen.isNull());
    const int top = PictureTop(screen);
    const int left = PictureLeft(screen, top);

    const QPoint test = EnabledMenuCommand(screen, top, left);
    ASSERT_FALSE(test.isNull());
    Display.Click(test.x(), test.y());
    // The bar lies at (0, 8) over the picture; its scroll bar's right arrow
    // ends at 72 + 601. Fifty clicks: 1.00 -> 1.50.
    std::this_thread::sleep_for(500ms);
    Display.Click(left + 72 + 601 - 6, top + 8 + 8, 50);
    screen = AwaitNeedle(600); // 75.02
    ASSERT_FALSE(screen.isNull()) << "the reading was not scaled by 1.50";
    EXPECT_EQ(SmallDigits(screen), "75");
    EXPECT_PRED2(ReadsAs,
                 ReadText(screen, QRect(left + 674, top + 10, 117, 17), Name("edit"), IsDark, 4),
                 "konstanta = 1.50");

    // "zavřít" hides the bar; the factor stays.
    Display.Click(left + 37, top + 8 + 8);
    std::this_thread::sleep_for(1s);
    screen = AwaitNeedle(600);
    ASSERT_FALSE(screen.isNull());
    EXPECT_EQ(qRgb(0, 0, 0), screen.pixel(left + 700, top + 16) | 0xFF000000)
        << "the bar is still shown";
    EXPECT_EQ(CloseMeter(CloseWithin), 0);
}

void RealMeter::ExpectRecoveryFromKilledServer(std::chrono::seconds FirstReadingWithin,
                                               std::chrono::milliseconds CloseWithin)
{
    using namespace std::chrono_literals;
    ASSERT_TRUE(StartAudio(581));
    StartMeter();
    ASSERT_FALSE(AwaitNeedle(Range100Target(581), FirstReadingWithin).isNull());
    // The program is inside a block nearly all the time.
    Audio.Kill();
    EXPECT_FALSE(AwaitBoxText(5000ms).empty()) << "the fault was not reported";
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(StartAudio(900));
    EXPECT_TRUE(AnswerBoxesUntilNeedle(Range100Target(900), 20s));
    EXPECT_EQ(CloseMeter(CloseWithin), 0);
}

void RealMeter::ExpectRecoveryFromStalledFeed(std::chrono::seconds FirstReadingWithin,
                                              std::chrono::milliseconds CloseWithin)
{
    using namespace std::chrono_literals;
    ASSERT_TRUE(StartAudio(581));
    StartMeter();
    ASSERT_FALSE(AwaitNeedle(Range100Target(581), FirstReadingWithin).isNull());
    Audio.StallSource();
    EXPECT_PRED2(ReadsAs, AwaitBoxText(5000ms), "Vstupni kanal nedodal data");
    std::this_thread::sleep_for(3s);
    Feed(1000);
    Audio.ResumeSource();
    EXPECT_TRUE(AnswerBoxesUntilNeedle(Range100Target(1000), 20s));
    EXPECT_EQ(CloseMeter(CloseWithin), 0);
}
