// The form as a top-level window of its own class.
#include "platform/win32/Internals.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace
{

// The panels are not painted over when the window repaints its ground.
constexpr DWORD FormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

// Null until the constructor of TForm has stored the pointer, so FormProc leaves the messages sent
// during creation to the system.
TForm* FormOf(HWND Window)
{
    return reinterpret_cast<TForm*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
}

// While a message box is up the main window takes a close request, and
// nothing else that could start a command inside the unfinished cycle.
bool BlockedByBox(UINT Message, WPARAM WParam)
{
    if (Application == nullptr || !Application->Internals().InBox())
        return false;
    switch (Message) {
    case WM_COMMAND:
        return true;
    case WM_NCLBUTTONDOWN:
        return WParam == HTMENU;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of the code itself, so they are masked off: 0xF095
        // counts as SC_MOUSEMENU, 0xF090. SC_CLOSE is not in the list and gets through.
        return (WParam & 0xFFF0) == SC_KEYMENU || (WParam & 0xFFF0) == SC_MOUSEMENU;
    }
    return false;
}

// One colour per character of a one-character-per-pixel XPM; "None" is
// see-through.
std::map<char, std::uint32_t> XpmColours(const char* const* Xpm, int Colours)
{
    std::map<char, std::uint32_t> colours;
    for (int i = 0; i < Colours; ++i) {
        const char* line = Xpm[1 + i];
        unsigned rgb = 0;
        // The search starts after the pixel's own character, which may itself be '#'. The line "a
        // c #FF8000" gives 'a' the value 0xFFFF8000, opaque; a colour given by name, like None,
        // becomes 0.
        const char* hash = std::strchr(line + 1, '#');
        if (hash != nullptr && std::sscanf(hash + 1, "%6x", &rgb) == 1)
            colours[line[0]] = 0xFF000000u | rgb;
        else
            colours[line[0]] = 0;
    }
    return colours;
}

// Returns null for a header it cannot read or more than one character per pixel; otherwise the
// caller owns the icon. In the array the header comes first, then the colours, then the rows: with
// 3 colours, row 0 is Xpm[4].
HICON IconFromXpm(const char* const* Xpm)
{
    int width = 0, height = 0, colours = 0, perPixel = 0;
    if (std::sscanf(Xpm[0], "%d %d %d %d", &width, &height, &colours, &perPixel) != 4 ||
        perPixel != 1)
        return nullptr;
    const std::map<char, std::uint32_t> colour = XpmColours(Xpm, colours);
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = width;
    header.bV5Height = -height;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colourBitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                            DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    auto* pixel = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto found = colour.find(Xpm[1 + colours + y][x]);
            pixel[y * width + x] = found != colour.end() ? found->second : 0;
        }
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    ICONINFO info{TRUE, 0, 0, mask, colourBitmap};
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so they are deleted here.
    DeleteObject(mask);
    DeleteObject(colourBitmap);
    return icon;
}

} // namespace

// The order matters: a message held back by a box must reach neither a control nor the menu, and
// controls are asked before the menu, as both use WM_COMMAND.
LRESULT CALLBACK FormProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam)
{
    TForm* form = FormOf(Window);
    if (form == nullptr)
        return DefWindowProcW(Window, Message, WParam, LParam);
    if (BlockedByBox(Message, WParam))
        return 0;
    LRESULT result = 0;
    if (HandleControlMessage(Message, WParam, LParam, result))
        return result;
    switch (Message) {
    case WM_COMMAND:
        if (LParam == 0 && HIWORD(WParam) == 0 && HandleMenuCommand(LOWORD(WParam)))
            return 0;
        break;
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(Window, &r);
        FillRect(reinterpret_cast<HDC>(WParam), &r, form->Internals().Background);
        return 1;
    }
    case WM_SIZE:
        if (form->OnResize)
            form->OnResize(form);
        return 0;
    case WM_CLOSE:
        // Not passed on to DefWindowProcW, which would destroy the window; closing only hides it,
        // and ~Impl destroys it.
        form->Internals().CloseRequested();
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        if (WParam)
            form->Internals().SessionEnded();
        return 0;
    }
    return DefWindowProcW(Window, Message, WParam, LParam);
}

TForm::Impl::~Impl()
{
    // Controls among the components go while their parent window still exists; the icon and the
    // brush go after the window that uses them.
    Components.clear();
    if (Window != nullptr && IsWindow(Window))
        DestroyWindow(Window);
    if (Icon != nullptr)
        DestroyIcon(Icon);
    if (Background != nullptr)
        DeleteObject(Background);
}

// True when the form is closed or hidden, false when the handler refused with caNone or the
// request was put off.
bool TForm::Impl::CloseRequested()
{
    if (Closed)
        return true;
    auto& app = Application->Internals();
    // Inside the idle cycle OnClose is not run here: the request goes to DeferClose, and
    // CloseBoxes deals with the boxes.
    if (app.InIdleCycle()) {
        app.DeferClose();
        app.CloseBoxes();
        return false;
    }
    const bool main = &Owner == Application->MainForm();
    TCloseAction action = main ? caFree : caHide;
    if (Owner.OnClose)
        Owner.OnClose(&Owner, action);
    if (action == caNone)
        return false;
    ShowWindow(Window, SW_HIDE);
    if (main) {
        // Only the main form is marked closed, so its handler does not run again after this;
        // another form can be shown and closed again, with OnClose each time.
        Closed = true;
        Application->Terminate();
    }
    return true;
}

// Windows ends the process once WM_ENDSESSION returns, whatever the program
// is doing: the close handler runs now, even in the middle of a cycle.
void TForm::Impl::SessionEnded()
{
    if (Closed || &Owner != Application->MainForm())
        return;
    // Set before OnClose, so that a close request made by the handler returns at once. The action
    // it chooses is not looked at: caNone cannot stop the end of a session.
    Closed = true;
    TCloseAction action = caFree;
    if (Owner.OnClose)
        Owner.OnClose(&Owner, action);
    Application->Terminate();
}

TForm::TForm() : impl(std::make_unique<Impl>(*this))
{
    impl->Window =
        CreateWindowExW(0, FormClass, L"", FormStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(impl->Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetColor(clBtnFace);
}

TForm::~TForm() = default;

std::string TForm::Caption() const
{
    return WindowText(impl->Window);
}

void TForm::SetCaption(const std::string& Caption)
{
    SetWindowTextW(impl->Window, Wide(Caption).c_str());
}

void TForm::SetBounds(int Left, int Top, int Width, int Height)
{
    SetWindowPos(impl->Window, nullptr, Left, Top, Width, Height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetPosition(int Left, int Top)
{
    SetWindowPos(impl->Window, nullptr, Left, Top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetClientSize(int Width, int Height)
{
    RECT r{0, 0, Width, Height};
    // Adds frame, title and menu around the wanted client area; a menu counts only if it is
    // already attached. If 400 by 300 becomes -8, -31, 408, 308, the window is set to 416 by 339.
    AdjustWindowRectEx(&r, FormStyle, GetMenu(impl->Window) != nullptr, 0);
    SetWindowPos(impl->Window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int TForm::ClientWidth() const
{
    RECT r;
    GetClientRect(impl->Window, &r);
    return r.right;
}

int TForm::ClientHeight() const
{
    RECT r;
    GetClientRect(impl->Window, &r);
    return r.bottom;
}

void TForm::SetColor(TColor Color)
{
    impl->Color = Color;
    if (impl->Background != nullptr)
        DeleteObject(impl->Background);
    impl->Background = CreateSolidBrush(ToColorRef(Color));
    InvalidateRect(impl->Window, nullptr, TRUE);
}

void TForm::SetFont(const TFont& Font)
{
    // Only remembered for Font(); no window is told of it.
    impl->Font = Font;
}

const TFont& TForm::Font() const
{
    return impl->Font;
}

void TForm::SetIcon(const char* const* Xpm)
{
    if (impl->Icon != nullptr)
        DestroyIcon(impl->Icon);
    impl->Icon = IconFromXpm(Xpm);
    SendMessageW(impl->Window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(impl->Icon));
    SendMessageW(impl->Window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(impl->Icon));
}

void* TForm::ClientArea()
{
    return impl->Window;
}

void TForm::Adopt(std::unique_ptr<TObject> Component)
{
    impl->Components.push_back(std::move(Component));
}

void TForm::Show()
{
    ShowWindow(impl->Window, SW_SHOWNORMAL);
    UpdateWindow(impl->Window);
}

bool TForm::Visible() const
{
    return IsWindowVisible(impl->Window) != FALSE;
}

void TForm::Close()
{
    // Takes the same way as the close box, and returns after the request has been dealt with or
    // put off.
    SendMessageW(impl->Window, WM_CLOSE, 0, 0);
}

void TForm::Refresh()
{
    // Paints the form and its children before it returns, without waiting for the message loop.
    RedrawWindow(impl->Window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}
