// Panels, the picture, scroll bar, edit box and button as child windows.
#include "platform/win32/Internals.h"

#include <algorithm>

namespace
{

struct PanelImpl : TControl::Impl {
    TPanelDescription Description;
};

// Drawn stays empty until PictureOf is first called; ImageProc copies nothing to the screen before
// that.
struct ImageImpl : TControl::Impl {
    Picture Drawn;
};

struct ScrollBarImpl : TControl::Impl {
    TScrollBarDescription Description;
};

struct EditImpl : TControl::Impl {
    COLORREF Color = 0;
};

HWND ClientOf(TWinParent& Parent)
{
    return static_cast<HWND>(Parent.ClientArea());
}

// Reads back what MakeWindow stored; null for a window not bound yet. A form's window holds a
// TForm pointer in the same slot, so it must not be passed here.
TControl::Impl* ImplOf(HWND Window)
{
    return reinterpret_cast<TControl::Impl*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
}

// Makes the child window of a control and binds it to the control.
void MakeWindow(TControl::Impl& Impl, TControl& Owner, TWinParent& Parent, const wchar_t* Class,
                const std::string& Text, DWORD Style, DWORD ExStyle, TBounds Bounds)
{
    Impl.Owner = &Owner;
    Impl.Window =
        CreateWindowExW(ExStyle, Class, Wide(Text).c_str(), WS_CHILD | WS_CLIPSIBLINGS | Style,
                        Bounds.Left, Bounds.Top, Bounds.Width, Bounds.Height, ClientOf(Parent),
                        nullptr, GetModuleHandleW(nullptr), nullptr);
    // Messages sent while CreateWindowExW runs still find null here, so the window procedures have
    // to allow for it.
    SetWindowLongPtrW(Impl.Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&Impl));
    // A control made later lies over those made before it: the picture,
    // made first, under the panels that overlap it.
    SetWindowPos(Impl.Window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// WM_SETFONT does not hand the font over: the control goes on using the handle, so Impl keeps it
// and deletes it only after the window is gone.
void UseFont(TControl::Impl& Impl, const TFont& Font)
{
    Impl.Font = MakeFont(Font);
    SendMessageW(Impl.Window, WM_SETFONT, reinterpret_cast<WPARAM>(Impl.Font), FALSE);
}

// ExtTextOutW with no text and ETO_OPAQUE fills the rectangle in the background colour, with no
// brush to make or delete.
void Strip(HDC Dc, int Left, int Top, int Right, int Bottom, COLORREF Color)
{
    RECT strip{Left, Top, Right, Bottom};
    SetBkColor(Dc, Color);
    ExtTextOutW(Dc, 0, 0, ETO_OPAQUE, &strip, nullptr, 0, nullptr);
}

// Lines of Width pixels along the edges of Rect, top and left in one
// colour, bottom and right in the other; Rect shrinks by Width.
void Frame3D(HDC Dc, RECT& Rect, COLORREF TopLeft, COLORREF BottomRight, int Width)
{
    // Each turn draws a ring one pixel wide and moves inwards; the later strips win the shared
    // corners. With Width 2, a rectangle 0, 0, 100, 30 ends as 2, 2, 98, 28; with Width 0 nothing
    // changes.
    for (int i = 0; i < Width; ++i) {
        Strip(Dc, Rect.left, Rect.top, Rect.right, Rect.top + 1, TopLeft);
        Strip(Dc, Rect.left, Rect.top, Rect.left + 1, Rect.bottom, TopLeft);
        Strip(Dc, Rect.left, Rect.bottom - 1, Rect.right, Rect.bottom, BottomRight);
        Strip(Dc, Rect.right - 1, Rect.top, Rect.right, Rect.bottom, BottomRight);
        InflateRect(&Rect, -1, -1);
    }
}

void Bevel(HDC Dc, RECT& Rect, TBevelCut Cut, int Width)
{
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF dark = GetSysColor(COLOR_BTNSHADOW);
    if (Cut == bvRaised)
        Frame3D(Dc, Rect, light, dark, Width);
    else if (Cut == bvLowered)
        Frame3D(Dc, Rect, dark, light, Width);
}

// Works from the outside in, as each ring shrinks r for the next step. With both bevels cut,
// BevelWidth 1 and BorderWidth 2, the rings take 1 + 2 + 1 = 4 pixels from each side, and the
// caption is centred in what is left.
void PaintPanel(PanelImpl& Panel, HDC Dc)
{
    const TPanelDescription& d = Panel.Description;
    RECT r;
    GetClientRect(Panel.Window, &r);
    const COLORREF face = ToColorRef(d.Color);
    Bevel(Dc, r, d.BevelOuter, d.BevelWidth);
    Frame3D(Dc, r, face, face, d.BorderWidth);
    Bevel(Dc, r, d.BevelInner, d.BevelWidth);
    Strip(Dc, r.left, r.top, r.right, r.bottom, face);
    const std::wstring caption = Wide(WindowText(Panel.Window));
    HGDIOBJ previous = SelectObject(Dc, Panel.Font);
    SetBkMode(Dc, TRANSPARENT);
    SetTextColor(Dc, ToColorRef(d.Font.Color));
    DrawTextW(Dc, caption.c_str(), int(caption.size()), &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(Dc, previous);
}

// Turns a scroll code into a wanted position, counted from the bar's present one. Limits are left
// to SetPosition, so a step past the end is cut there and one that changes nothing calls no
// handler.
void ScrollTo(TScrollBar& Bar, ScrollBarImpl& Impl, WORD Code, int Track)
{
    const TScrollBarDescription& d = Impl.Description;
    int position = Bar.Position();
    switch (Code) {
    case SB_LINELEFT:
        position -= d.SmallChange;
        break;
    case SB_LINERIGHT:
        position += d.SmallChange;
        break;
    case SB_PAGELEFT:
        position -= d.LargeChange;
        break;
    case SB_PAGERIGHT:
        position += d.LargeChange;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        position = Track;
        break;
    case SB_LEFT:
        position = d.Min;
        break;
    case SB_RIGHT:
        position = d.Max;
        break;
    default:
        return;
    }
    Bar.SetPosition(position);
}

} // namespace

// Children of a panel report to it; it hands their messages on.
LRESULT CALLBACK PanelProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam)
{
    LRESULT result = 0;
    if (HandleControlMessage(Message, WParam, LParam, result))
        return result;
    auto* panel = static_cast<PanelImpl*>(ImplOf(Window));
    switch (Message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(Window, &paint);
        if (panel != nullptr) {
            // Painted off screen first, so that new digits do not flicker.
            RECT r;
            GetClientRect(Window, &r);
            HDC memory = CreateCompatibleDC(dc);
            // The bitmap is made to match the window's context: a fresh memory context holds a
            // one-pixel monochrome bitmap and would give a monochrome one. A side of zero is
            // raised to 1.
            HBITMAP bitmap =
                CreateCompatibleBitmap(dc, std::max<int>(r.right, 1), std::max<int>(r.bottom, 1));
            HGDIOBJ previous = SelectObject(memory, bitmap);
            PaintPanel(*panel, memory);
            BitBlt(dc, 0, 0, r.right, r.bottom, memory, 0, 0, SRCCOPY);
            SelectObject(memory, previous);
            DeleteObject(bitmap);
            DeleteDC(memory);
        }
        EndPaint(Window, &paint);
        return 0;
    }
    }
    return DefWindowProcW(Window, Message, WParam, LParam);
}

LRESULT CALLBACK ImageProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam)
{
    switch (Message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(Window, &paint);
        auto* image = static_cast<ImageImpl*>(ImplOf(Window));
        if (image != nullptr && image->Drawn.Memory != nullptr) {
            const RECT& r = paint.rcPaint;
            BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, image->Drawn.Memory,
                   r.left, r.top, SRCCOPY);
        }
        EndPaint(Window, &paint);
        return 0;
    }
    }
    return DefWindowProcW(Window, Message, WParam, LParam);
}

// Called by both PanelProc and FormProc before their own messages, since Windows sends a control's
// notifications to its parent window. True means handled, with Result as the answer; on false the
// caller goes on with the message.
bool HandleControlMessage(UINT Message, WPARAM WParam, LPARAM LParam, LRESULT& Result)
{
    // Only the messages in the switch use this as a window handle. Null there means a menu command
    // or the like, which FormProc looks at itself.
    HWND child = reinterpret_cast<HWND>(LParam);
    if (child == nullptr)
        return false;
    TControl::Impl* impl = nullptr;
    switch (Message) {
    case WM_HSCROLL:
        if (auto* bar = dynamic_cast<ScrollBarImpl*>(ImplOf(child))) {
            // The thumb position comes in the upper 16 bits and is signed: 0xFFFB is read as -5.
            // The bar's range has to fit in -32768 to 32767 for dragging.
            ScrollTo(*static_cast<TScrollBar*>(bar->Owner), *bar, LOWORD(WParam),
                     short(HIWORD(WParam)));
            Result = 0;
            return true;
        }
        return false;
    case WM_COMMAND:
        impl = ImplOf(child);
        if (HIWORD(WParam) == BN_CLICKED && impl != nullptr) {
            // A button has a plain Impl, so its kind can be told only by its Owner.
            if (auto* button = dynamic_cast<TButton*>(impl->Owner))
                button->Click();
            Result = 0;
            return true;
        }
        return false;
    case WM_CTLCOLOREDIT:
        if (auto* edit = dynamic_cast<EditImpl*>(ImplOf(child))) {
            SetBkColor(reinterpret_cast<HDC>(WParam), edit->Color);
            Result = reinterpret_cast<LRESULT>(edit->Background);
            return true;
        }
        return false;
    }
    return false;
}

// The window goes first, as it may still use the font and the brush. Destroying a parent window
// destroys its children too, hence the IsWindow test.
TControl::Impl::~Impl()
{
    if (Window != nullptr && IsWindow(Window))
        DestroyWindow(Window);
    if (Font != nullptr)
        DeleteObject(Font);
    if (Background != nullptr)
        DeleteObject(Background);
}

TControl::TControl(std::unique_ptr<Impl> Implementation) : impl(std::move(Implementation)) {}

TControl::~TControl() = default;

bool TControl::Visible() const
{
    // The control's own style bit, which stays set while a hidden parent keeps it off the screen;
    // IsWindowVisible would say no then.
    return (GetWindowLongW(impl->Window, GWL_STYLE) & WS_VISIBLE) != 0;
}

void TControl::SetVisible(bool Visible)
{
    ShowWindow(impl->Window, Visible ? SW_SHOW : SW_HIDE);
}

TBounds TControl::Bounds() const
{
    RECT r;
    GetWindowRect(impl->Window, &r);
    // Turns both corners from screen to parent coordinates. A control at 210, 150 on the screen,
    // in a parent whose client area starts at 200, 100, has Left 10 and Top 50.
    MapWindowPoints(nullptr, GetParent(impl->Window), reinterpret_cast<POINT*>(&r), 2);
    return {int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)};
}

TPanel::TPanel(TWinParent& Parent, const TPanelDescription& Description)
    : TControl(std::make_unique<PanelImpl>())
{
    auto& panel = static_cast<PanelImpl&>(*impl);
    panel.Description = Description;
    panel.Font = MakeFont(Description.Font);
    // A single border is the sunken client edge of two pixels.
    MakeWindow(panel, *this, Parent, PanelClass, Description.Caption,
               WS_CLIPCHILDREN | (Description.Visible ? WS_VISIBLE : 0),
               Description.BorderStyle == bsSingle ? WS_EX_CLIENTEDGE : 0, Description.Bounds);
}

std::string TPanel::Caption() const
{
    return WindowText(impl->Window);
}

void TPanel::SetCaption(const std::string& Caption)
{
    if (WindowText(impl->Window) == Caption)
        return;
    SetWindowTextW(impl->Window, Wide(Caption).c_str());
    InvalidateRect(impl->Window, nullptr, FALSE);
}

void* TPanel::ClientArea()
{
    return impl->Window;
}

// Bits points into the bitmap's own memory and is dead once the bitmap is deleted. The former
// bitmap has to be selected back before that.
Picture::~Picture()
{
    if (Memory != nullptr) {
        SelectObject(Memory, Previous);
        DeleteObject(Bitmap);
        DeleteDC(Memory);
    }
}

// Makes the picture at the first call, in the size the image's client area has then, and returns
// the same one afterwards; it is not made anew when the control changes size.
Picture& PictureOf(TImage& Image)
{
    auto& image = static_cast<ImageImpl&>(Image.Internals());
    Picture& p = image.Drawn;
    if (p.Memory == nullptr) {
        RECT r;
        GetClientRect(image.Window, &r);
        p.Width = r.right;
        p.Height = r.bottom;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = p.Width;
        info.bmiHeader.biHeight = -p.Height; // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        p.Memory = CreateCompatibleDC(nullptr);
        p.Bitmap = CreateDIBSection(p.Memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // Rows of 32-bit pixels need no padding, so the pixel at x, y is Bits[y * Width + x]: in a
        // picture 300 wide, x 5 and y 2 give index 605.
        p.Bits = static_cast<std::uint32_t*>(bits);
        p.Previous = SelectObject(p.Memory, p.Bitmap);
        PatBlt(p.Memory, 0, 0, p.Width, p.Height, WHITENESS);
    }
    return p;
}

const Picture* ExistingPicture(TImage& Image)
{
    const Picture& p = static_cast<ImageImpl&>(Image.Internals()).Drawn;
    if (p.Memory == nullptr)
        return nullptr;
    // GDI may hold drawing calls back in a batch; they have to reach the bitmap before its pixels
    // are read through Bits.
    GdiFlush();
    return &p;
}

TImage::TImage(TWinParent& Parent, TBounds Bounds)
    : TControl(std::make_unique<ImageImpl>()), Canvas(new TCanvas(*this))
{
    MakeWindow(*impl, *this, Parent, ImageClass, "", WS_VISIBLE, 0, Bounds);
}

TImage::~TImage()
{
    delete Canvas;
}

TScrollBar::TScrollBar(TWinParent& Parent, const TScrollBarDescription& Description)
    : TControl(std::make_unique<ScrollBarImpl>())
{
    auto& bar = static_cast<ScrollBarImpl&>(*impl);
    bar.Description = Description;
    MakeWindow(bar, *this, Parent, L"SCROLLBAR", "", WS_VISIBLE | WS_TABSTOP | SBS_HORZ, 0,
               Description.Bounds);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = Description.Min;
    info.nMax = Description.Max;
    info.nPage = UINT(Description.PageSize);
    info.nPos = Description.Position;
    SetScrollInfo(bar.Window, SB_CTL, &info, TRUE);
}

int TScrollBar::Position() const
{
    return GetScrollPos(impl->Window, SB_CTL);
}

void TScrollBar::SetPosition(int Position)
{
    const TScrollBarDescription& d = static_cast<ScrollBarImpl&>(*impl).Description;
    // With a page the last position is Max - PageSize + 1: Max 100 and PageSize 10 stop at 91,
    // PageSize 0 or 1 at 100. This upper limit must not fall below Min, or std::clamp has no
    // defined result.
    Position = std::clamp(Position, d.Min, d.Max - std::max(d.PageSize - 1, 0));
    // Without a change there is no OnChange, so a handler that sets the same position again does
    // not call itself forever.
    if (Position == this->Position())
        return;
    SetScrollPos(impl->Window, SB_CTL, Position, TRUE);
    if (OnChange)
        OnChange(this);
}

TEdit::TEdit(TWinParent& Parent, const TEditDescription& Description)
    : TControl(std::make_unique<EditImpl>())
{
    auto& edit = static_cast<EditImpl&>(*impl);
    edit.Color = ToColorRef(Description.Color);
    edit.Background = CreateSolidBrush(edit.Color);
    MakeWindow(edit, *this, Parent, L"EDIT", Description.Text,
               WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, Description.Bounds);
    UseFont(edit, Description.Font);
}

std::string TEdit::Text() const
{
    return WindowText(impl->Window);
}

void TEdit::SetText(const std::string& Text)
{
    SetWindowTextW(impl->Window, Wide(Text).c_str());
}

TButton::TButton(TWinParent& Parent, const TButtonDescription& Description)
    : TControl(std::make_unique<TControl::Impl>())
{
    MakeWindow(*impl, *this, Parent, L"BUTTON", Description.Caption,
               WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, Description.Bounds);
    UseFont(*impl, Description.Font);
}

std::string TButton::Caption() const
{
    return WindowText(impl->Window);
}

// Also what WM_COMMAND ends in, so a call from the program does the same as a press by the user.
void TButton::Click()
{
    if (OnClick)
        OnClick(this);
}
