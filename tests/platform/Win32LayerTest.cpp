// The Windows side of the layer with the real window, menu, controls and
// message loop of the system it runs on.
#include "measure/MeasureVariables.h"
#include "support/WindowFixture.h"

#include "app/TALVEK1Layout.h"
#include "platform/win32/Internals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// The handle is fetched through MainWindow() at each call and not kept between calls.
HWND FormWindow()
{
    return MainWindow().Internals().Window;
}

// Positions of the items of a popup that the system marks as default.
std::vector<UINT> DefaultItems(HMENU Menu)
{
    // A menu that cannot be read has a count of -1, so the loop does not run and the list comes
    // back empty.
    std::vector<UINT> found;
    for (int i = 0; i < GetMenuItemCount(Menu); ++i) {
        MENUITEMINFOW info{};
        // The system reads cbSize to know which layout of the structure it is given, so it must be
        // set before the call. TRUE in the call makes the number a position, not a command.
        info.cbSize = sizeof info;
        info.fMask = MIIM_STATE;
        GetMenuItemInfoW(Menu, UINT(i), TRUE, &info);
        if (info.fState & MFS_DEFAULT)
            found.push_back(UINT(i));
    }
    return found;
}

// The item is looked up by its place in its parent, which also works for an item that opens a
// popup. For such an item the result carries the number of its subitems in the high byte, so the
// one bit is tested, not the whole value.
bool Greyed(TMenuItem* Item)
{
    const TMenuItem::Impl& item = Item->Internals();
    return (GetMenuState(item.Parent, item.Position, MF_BYPOSITION) & MF_GRAYED) != 0;
}

// Sends what the system sends for a chosen menu item: the command in the low word, with zero in
// the high word and in the last parameter. The message is sent, not posted, so its handler has
// finished when this returns.
void ChooseCommand(TMenuItem* Item)
{
    SendMessageW(FormWindow(), WM_COMMAND, MAKEWPARAM(Item->Internals().Command, 0), 0);
}

TEST(Win32Menu, TheDefaultItemIsTheOneTheSystemDrawsBold)
{
    MainWindow();
    HMENU modes = Form1->volbapstroj1->Internals().Menu;
    // The whole list is compared, so a second default item would fail the test just as a missing
    // one would.
    EXPECT_EQ(DefaultItems(modes),
              std::vector<UINT>{Form1->rukovidigitlnvoltmmetrV11->Internals().Position});
    Form1->jen1Click(nullptr);
    EXPECT_EQ(DefaultItems(modes), std::vector<UINT>{Form1->jen1->Internals().Position});
    EXPECT_EQ(Form1->jen1->Caption(), "jen ručkový voltmetr ");
}

TEST(Win32Menu, DisabledItemsAreGreyAndChoosingThemDoesNothing)
{
    MainWindow();
    EXPECT_TRUE(Greyed(Form1->volbapstroj1));
    EXPECT_TRUE(Greyed(Form1->zobrazenmixnhopultu1));
    EXPECT_FALSE(Greyed(Form1->test1));

    // The same item is tried disabled and then enabled: that the panel appears the second time
    // shows that it was the disabling that kept it hidden the first time.
    Form1->test1->SetEnabled(false);
    EXPECT_TRUE(Greyed(Form1->test1));
    Form1->test1->Click();
    EXPECT_FALSE(Form1->Panel5->Visible());
    Form1->test1->SetEnabled(true);
    ChooseCommand(Form1->test1);
    EXPECT_TRUE(Form1->Panel5->Visible());
}

TEST(Win32Controls, TheBarsArrowsSetTheFactorAndTheButtonHidesTheBar)
{
    MainWindow();
    Form1->test1Click(nullptr);
    HWND panel = Form1->Panel5->Internals().Window;
    HWND bar = Form1->ScrollBar1->Internals().Window;
    // A scroll bar control reports to its parent, so the message goes to the panel and names the
    // bar in its last parameter. One step right takes the position from 100 to 101, which is the
    // factor 1.01.
    SendMessageW(panel, WM_HSCROLL, SB_LINERIGHT, reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(Form1->ScrollBar1->Position(), 101);
    EXPECT_EQ(Form1->Edit1->Text(), "konstanta = 1.01");
    // The comparison is exact: the factor must be the very double the literal 1.01 stands for, as
    // 101 / 100.0 is. A factor summed up from small steps could miss it by a rounding error.
    EXPECT_EQ(CalibrationFactor, 1.01);
    SendMessageW(panel, WM_HSCROLL, SB_LEFT, reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(Form1->Edit1->Text(), "konstanta = 0.50");
    SendMessageW(panel, WM_HSCROLL, SB_PAGELEFT, reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(Form1->ScrollBar1->Position(), 50) << "went below its least position";

    SendMessageW(Form1->Button1->Internals().Window, BM_CLICK, 0, 0);
    EXPECT_FALSE(Form1->Panel5->Visible());
}

TEST(Win32Controls, TheBarRunsFrom50To150)
{
    int least = 0, most = 0;
    // SB_CTL says that the handle is the bar itself, not a window with a bar along its edge.
    GetScrollRange(MainWindow().ScrollBar1->Internals().Window, SB_CTL, &least, &most);
    EXPECT_EQ(least, 50);
    EXPECT_EQ(most, 150);
}

TEST(Win32Window, ShowsAt800By530InTheTopLeftCorner)
{
    MainWindow().Show();
    RECT frame;
    // The rectangle is that of the whole window with its title and borders, in screen coordinates,
    // so 800 by 530 is the outer size.
    GetWindowRect(FormWindow(), &frame);
    EXPECT_EQ(std::tie(frame.left, frame.top, frame.right, frame.bottom),
              std::tuple(0L, 0L, 800L, 530L));
    EXPECT_TRUE(IsWindowVisible(FormWindow()));
}

TEST(Win32Canvas, AThinLineStopsShortOfItsEndAndAWideOneCoversIt)
{
    TCanvas& canvas = *MainWindow().Image1->Canvas;
    // The pen's colour has red in its lowest byte, while MeterPixel gives red in the highest:
    // 0x0000FF drawn is 0xFF0000 read back.
    canvas.Pen = {1, 0x0000FF};
    canvas.MoveTo(10, 10);
    canvas.LineTo(20, 10);
    EXPECT_EQ(MeterPixel(19, 10), 0xFF0000u);
    EXPECT_EQ(MeterPixel(20, 10), White) << "the picture is white before the first face";
    // Five pixels wide around y = 40, the line covers rows 38 to 42, so the pixel at (40, 42)
    // below is on its lower edge.
    canvas.Pen = {5, 0x0000FF};
    canvas.MoveTo(40, 40);
    canvas.LineTo(50, 40);
    EXPECT_EQ(MeterPixel(50, 40), 0xFF0000u);
    EXPECT_EQ(MeterPixel(40, 42), 0xFF0000u);
}

// A repaint of the whole window (a range change) erases the window's own
// ground only: the panels on it are not painted over, so they do not flash.
TEST(Win32Window, ErasingTheWindowLeavesItsPanelsAsTheyAre)
{
    MainWindow().Show();
    // Paints the window and its panels at once, so that the teal is on screen before the erasing
    // under test.
    RedrawWindow(FormWindow(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // RDW_ERASENOW erases before the call returns but leaves the painting for later, so the pixel
    // read next shows the moment in between, when a flash would be visible.
    RedrawWindow(FormWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ERASENOW);
    HDC window = GetDC(FormWindow());
    const COLORREF panel = GetPixel(window, 790, 470); // Panel1's teal, right of the digits
    ReleaseDC(FormWindow(), window);
    EXPECT_EQ(panel, RGB(0, 128, 128));
}

// The caption "zavřít" in the button's face and character set, where the
// system's code page is Western and "MS Sans Serif" is Windows' bitmap face
// for it: its "ř" must be a glyph of its own, not an "r" nor the face's
// mark for a character it lacks.
TEST(Win32Fonts, TheButtonsCaptionHasItsRWithCaron)
{
    ASSERT_EQ(GetACP(), 1252u);
    // FR_PRIVATE keeps the font to this process and drops it when the process ends. The result is
    // the number of faces added, zero on failure.
    ASSERT_GT(AddFontResourceExW(L"Z:" WESTERN_SANS_SERIF, FR_PRIVATE, nullptr), 0);
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 80;
    // A negative height puts the top row first in memory. At 32 bits a pixel the rows need no
    // padding, so the picture is 80 * 20 = 1600 consecutive words.
    info.bmiHeader.biHeight = -20;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HFONT font = MakeFont(Layout::Button1.Font);
    HGDIOBJ oldFont = SelectObject(dc, font);
    auto picture = [&](const std::wstring& Text) {
        PatBlt(dc, 0, 0, 80, 20, WHITENESS);
        TextOutW(dc, 2, 2, Text.c_str(), int(Text.size()));
        // GDI may hold drawing calls back in a batch; without the flush the bits could be read
        // before the text is in them. The pixels are returned as a copy because the next picture
        // overwrites them.
        GdiFlush();
        const auto* pixel = static_cast<const std::uint32_t*>(bits);
        return std::vector<std::uint32_t>(pixel, pixel + 80 * 20);
    };
    TEXTMETRICW metrics;
    GetTextMetricsW(dc, &metrics);
    const auto caption = picture(L"zav\u0159\u00EDt");
    EXPECT_TRUE(caption != picture(L"zavr\u00EDt")) << "shown as an r";
    EXPECT_TRUE(caption != picture(std::wstring(L"zav") + metrics.tmDefaultChar + L"\u00EDt"))
        << "shown as the mark of a missing character";
    // An object still selected into a device context must not be deleted, so the old ones go back
    // in first.
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// Counts the pixels of one colour in a box of the picture.
int Count(std::uint32_t Colour, int Left, int Top, int Width, int Height)
{
    int found = 0;
    for (int y = Top; y < Top + Height; ++y)
        for (int x = Left; x < Left + Width; ++x)
            found += MeterPixel(x, y) == Colour;
    return found;
}

TEST(Win32Canvas, TextWithAClearBrushLeavesTheGroundAsItWas)
{
    TCanvas& canvas = *MainWindow().Image1->Canvas;
    canvas.Font = {"Arial", 0, 60, clAqua};
    canvas.Brush.Style = bsClear;
    canvas.TextOut(100, 100, "1");
    EXPECT_GT(Count(Aqua, 100, 100, 80, 100), 500);
    EXPECT_GT(Count(White, 100, 100, 80, 100), 500);

    canvas.Brush = {bsSolid, clBlack};
    // The solid brush fills the text's own cell and no more, so the boxes counted here are smaller
    // than the one above and must lie inside that cell.
    canvas.TextOut(300, 100, "1");
    EXPECT_GT(Count(Aqua, 300, 100, 40, 80), 500);
    EXPECT_EQ(Count(White, 300, 100, 40, 80), 0);
}

TEST(Win32Application, EveryPendingMessageIsHandledBetweenTwoCycles)
{
    MainWindow();
    int clicks = 0;
    // The handler holds a reference to a local counter, so it must not be called after this test
    // has returned.
    Form1->test1->OnClick = [&](TObject*) { ++clicks; };
    std::vector<int> seen;
    Application->OnIdle = [&](TObject*, bool& Done) {
        seen.push_back(clicks);
        if (seen.size() == 3) {
            Form1->Close(); // taken up once this cycle has ended
            EXPECT_TRUE(Form1->Visible());
            return;
        }
        for (int i = 0; i < 3; ++i)
            PostMessageW(FormWindow(), WM_COMMAND, MAKEWPARAM(Form1->test1->Internals().Command, 0),
                         0);
        // Asks for another cycle without waiting for a message first.
        Done = false;
    };
    Application->Run();
    // The first cycle sees 0 clicks and posts three, the second sees 3 and posts three more, the
    // third sees 6 and closes. Handling one message between cycles would give 0, 1, 2.
    EXPECT_EQ(seen, (std::vector<int>{0, 3, 6}));
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(Form1->Visible());
}

TEST(Win32Application, AClosedWindowAnswersTheCyclesBoxesAndEndsTheProgram)
{
    MainWindow();
    std::vector<int> answers;
    int cycles = 0;
    Application->OnIdle = [&](TObject*, bool& Done) {
        ++cycles;
        // Posted, not sent, so the close is still waiting when the first box opens and is found by
        // that box's loop. The second box has no close request of its own and must be answered all
        // the same, or Run would not return.
        PostMessageW(FormWindow(), WM_CLOSE, 0, 0);
        answers.push_back(Application->MessageBox("first", "Information", MB_OK));
        answers.push_back(Application->MessageBox("second", "Information", MB_OK));
        Done = false;
    };
    Application->Run();
    EXPECT_EQ(cycles, 1);
    EXPECT_EQ(answers, (std::vector<int>{IDOK, IDOK}));
    EXPECT_TRUE(Application->Terminated());
}

// What the box's own loop finds while the box is up.
struct DuringTheBox {
    // Each starting value is the opposite of what the test expects, so the test fails if the timer
    // never fires.
    bool WindowEnabled = false;
    bool ControlsEnabled = true;
    bool CommandTaken = true;
};
// Global because the timer's callback is a plain function pointer, and a lambda turned into one
// can capture nothing.
DuringTheBox Seen;

TEST(Win32Application, WhileABoxIsUpTheWindowTakesACloseAndNothingElse)
{
    MainWindow();
    Application->OnIdle = [](TObject*, bool& Done) {
        // Runs from the box's loop once the box is on screen.
        SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR Timer, DWORD) {
            // The timer would go on firing every 300 ms; stopping it at its first tick makes the
            // checks run once.
            KillTimer(nullptr, Timer);
            Seen.WindowEnabled = IsWindowEnabled(FormWindow());
            Seen.ControlsEnabled = IsWindowEnabled(Form1->Panel1->Internals().Window);
            // A sent message reaches a window even when it is disabled, so the command has to be
            // refused by the window's own handling.
            SendMessageW(FormWindow(), WM_COMMAND, MAKEWPARAM(Form1->test1->Internals().Command, 0),
                         0);
            Seen.CommandTaken = Form1->Panel5->Visible();
            PostMessageW(FormWindow(), WM_CLOSE, 0, 0);
        });
        Application->MessageBox("Vstupni kanal nedodal data", "Information",
                                MB_OK | MB_ICONINFORMATION);
        Done = false;
    };
    Application->Run();
    EXPECT_TRUE(Seen.WindowEnabled) << "a close request could not reach the window";
    EXPECT_FALSE(Seen.ControlsEnabled);
    EXPECT_FALSE(Seen.CommandTaken) << "a menu command ran inside the cycle";
    EXPECT_TRUE(Application->Terminated());
    // The controls that were disabled for the box must be usable again afterwards.
    EXPECT_TRUE(IsWindowEnabled(Form1->Panel1->Internals().Window));
}

// Windows ends the program once WM_ENDSESSION returns: the close handler,
// which puts the sound card's volumes back, must have run by then, and only
// once.
TEST(Win32Session, TheEndOfTheSessionRunsTheCloseHandlerOnce)
{
    MainWindow().Show();
    int closes = 0;
    Form1->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    Application->OnIdle = [&](TObject*, bool& Done) {
        EXPECT_EQ(SendMessageW(FormWindow(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
        // TRUE says the session really is ending. The message is sent, so the count checked next
        // is the one at the moment the window's answer returns.
        SendMessageW(FormWindow(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        EXPECT_EQ(closes, 1) << "the close handler had not run when the session ended";
        // An ordinary close after the session's end must not run the handler a second time: the
        // count is still 1 after Run.
        PostMessageW(FormWindow(), WM_CLOSE, 0, 0);
        Done = false;
    };
    Application->Run();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(Application->Terminated());
}

} // namespace
