// What the Windows side of the layer shares between its files; never
// included by the instrument's code.
#pragma once

#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/Menus.h"

#include <memory>
#include <string>
#include <vector>

std::wstring Wide(const std::string& Utf8);
std::string Utf8(const std::wstring& Text);
std::string WindowText(HWND Window);

// Writes a line of UTF-8 to standard error in one piece; to a console as
// its own characters, whatever its code page.
void WriteErrorLine(const std::string& Line);
// Has an unhandled exception write itself and the stack to standard error
// before the process ends.
void TraceCrashes();
// Closes Main as the user would on the console's requests to end (see
// CatchEndRequests), those that came before included; a close, logoff or
// shutdown waits for EndingDone before the system ends the process.
void EndOnConsoleEvents(HWND Main);
void EndingDone();

COLORREF ToColorRef(TColor Color);
// A new GDI font for Font at the resolution of the screen; the caller
// deletes it.
HFONT MakeFont(const TFont& Font);

// The window classes of the layer and their procedures; registered once by
// StartPlatform.
inline constexpr const wchar_t* FormClass = L"TalvekForm";
inline constexpr const wchar_t* PanelClass = L"TalvekPanel";
inline constexpr const wchar_t* ImageClass = L"TalvekImage";
LRESULT CALLBACK FormProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
LRESULT CALLBACK PanelProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
LRESULT CALLBACK ImageProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);

// The messages that controls send to their parent, handed on to the
// control objects; true when Message was one of them.
bool HandleControlMessage(UINT Message, WPARAM WParam, LPARAM LParam, LRESULT& Result);
// A menu command of a form's menu; true when one was chosen.
bool HandleMenuCommand(UINT Command);

struct TControl::Impl {
    Impl() = default;
    virtual ~Impl();
    HWND Window = nullptr;
    HFONT Font = nullptr;
    HBRUSH Background = nullptr; // edit boxes with a colour of their own
    TControl* Owner = nullptr;
};

// The picture of an image: a bitmap in memory of the image's size, made
// white at the first drawing.
struct Picture {
    ~Picture();
    HDC Memory = nullptr;
    HBITMAP Bitmap = nullptr;
    HGDIOBJ Previous = nullptr;
    std::uint32_t* Bits = nullptr; // 0x00RRGGBB, top row first
    int Width = 0, Height = 0;
};
Picture& PictureOf(TImage& Image);
// Null before the first drawing.
const Picture* ExistingPicture(TImage& Image);

struct TForm::Impl {
    explicit Impl(TForm& Owner) : Owner(Owner) {}
    ~Impl();
    // Runs OnClose and ends the application for the main form; false keeps
    // the window open.
    bool CloseRequested();
    // The session ends: the main form's close handler runs, once.
    void SessionEnded();

    TForm& Owner;
    HWND Window = nullptr;
    HICON Icon = nullptr;
    HBRUSH Background = nullptr;
    bool Closed = false; // the main form's close handler has run
    TColor Color = clBtnFace;
    TFont Font;
    std::vector<std::unique_ptr<TObject>> Components;
};

struct TMenuItem::Impl {
    HMENU Menu = nullptr;   // the item's own popup, or the menu bar for the root
    HMENU Parent = nullptr; // the menu that holds the item
    UINT Position = 0;      // in Parent
    UINT Command = 0;       // of an item without items
    HWND Form = nullptr;    // whose menu bar to redraw
};

struct TApplication::Impl {
    Impl(TApplication& Owner, bool Headless) : Owner(Owner), Headless(Headless) {}
    void Idle(bool& Done);
    void DeferClose() { ClosePending = true; }
    bool InIdleCycle() const { return IdleDepth > 0; }
    bool ClosingOrEnded() const { return ClosePending || Ended; }
    void CloseBoxes();
    // While a box is up, the main window stays open to a close request
    // only: its controls and menu take no input.
    void BoxShown(HWND Box);
    bool InBox() const { return !OpenBoxes.empty(); }
    int ShowBox(const std::string& Text, const std::string& Caption, unsigned Flags);

    TApplication& Owner;
    const bool Headless;
    std::vector<HWND> OpenBoxes;
    bool ClosePending = false;
    bool Ended = false;
    int IdleDepth = 0;
};
