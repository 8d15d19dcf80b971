// Drawing on the picture of an image with GDI pens and fonts.
#include "platform/win32/Internals.h"

namespace
{

// Selects a GDI object into a device context for one drawing and deletes it
// afterwards.
class Selected
{
public:
    Selected(HDC Dc, HGDIOBJ Object) : Dc(Dc), Object(Object), Previous(SelectObject(Dc, Object)) {}
    ~Selected()
    {
        SelectObject(Dc, Previous);
        DeleteObject(Object);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC Dc;
    HGDIOBJ Object;
    HGDIOBJ Previous;
};

// A headless meter's window is never shown: what it would draw, nobody
// sees, and no pen or font is made for it.
bool Unseen()
{
    return Application != nullptr && Application->Headless();
}

void Repaint(TImage& Image)
{
    // One repaint of the picture collects any number of drawings.
    InvalidateRect(Image.Internals().Window, nullptr, FALSE);
}

} // namespace

void TCanvas::MoveTo(int X, int Y)
{
    PenX = X;
    PenY = Y;
}

void TCanvas::LineTo(int X, int Y)
{
    if (Unseen()) {
        PenX = X;
        PenY = Y;
        return;
    }
    HDC dc = PictureOf(Owner).Memory;
    Selected pen(dc, CreatePen(PS_SOLID, Pen.Width, ToColorRef(Pen.Color)));
    MoveToEx(dc, PenX, PenY, nullptr);
    ::LineTo(dc, X, Y);
    PenX = X;
    PenY = Y;
    Repaint(Owner);
}

void TCanvas::TextOut(int X, int Y, const std::string& Text)
{
    if (Unseen())
        return;
    HDC dc = PictureOf(Owner).Memory;
    Selected font(dc, MakeFont(Font));
    SetTextColor(dc, ToColorRef(Font.Color));
    SetBkMode(dc, Brush.Style == bsClear ? TRANSPARENT : OPAQUE);
    SetBkColor(dc, ToColorRef(Brush.Color));
    const std::wstring text = Wide(Text);
    TextOutW(dc, X, Y, text.c_str(), int(text.size()));
    Repaint(Owner);
}
