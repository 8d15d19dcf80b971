// Controls on a form: panels, the picture, scroll bar, edit box and button.
// Each is placed by its description; positions are relative to the client
// area of the parent (the form, or a panel inside its border).
#pragma once

#include "platform/Classes.h"
#include "platform/Graphics.h"

#include <memory>
#include <string>

class TForm;

enum TBevelCut { bvNone, bvLowered, bvRaised };
enum TBorderStyle { bsNone, bsSingle };

struct TBounds {
    int Left, Top, Width, Height;
};

class TControl : public TObject
{
public:
    ~TControl() override;
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    bool Visible() const;
    void SetVisible(bool Visible);
    TBounds Bounds() const;

    struct Impl;
    Impl& Internals() { return *impl; }

protected:
    explicit TControl(std::unique_ptr<Impl> Implementation);
    std::unique_ptr<Impl> impl;
};

// The parent of a control: the form's client area or a panel.
class TWinParent
{
public:
    virtual ~TWinParent() = default;
    virtual void* ClientArea() = 0;
};

struct TPanelDescription {
    TBounds Bounds;
    TBorderStyle BorderStyle = bsNone;
    TBevelCut BevelOuter = bvRaised;
    TBevelCut BevelInner = bvNone;
    int BevelWidth = 1;
    int BorderWidth = 0;
    TColor Color = clBtnFace;
    std::string Caption;
    TFont Font; // the form's font where the panel has none of its own
    bool Visible = true;
};

class TPanel : public TControl, public TWinParent
{
public:
    TPanel(TWinParent& Parent, const TPanelDescription& Description);
    std::string Caption() const;
    void SetCaption(const std::string& Caption);
    void* ClientArea() override;
};

// A picture area; its canvas makes a picture of the image's size at the
// first drawing. Until then it shows nothing.
class TImage : public TControl
{
public:
    TImage(TWinParent& Parent, TBounds Bounds);
    ~TImage() override;
    TCanvas* Canvas;
};

struct TScrollBarDescription {
    TBounds Bounds;
    int Min = 0;
    int Max = 100;
    int Position = 0;
    int PageSize = 0;
    int SmallChange = 1;
    int LargeChange = 1;
};

// Horizontal scroll bar.
class TScrollBar : public TControl
{
public:
    TScrollBar(TWinParent& Parent, const TScrollBarDescription& Description);
    int Position() const;
    void SetPosition(int Position);
    TNotifyEvent OnChange;
};

struct TEditDescription {
    TBounds Bounds;
    TColor Color = clWhite;
    std::string Text;
    TFont Font;
};

// Single-line edit box.
class TEdit : public TControl
{
public:
    TEdit(TWinParent& Parent, const TEditDescription& Description);
    std::string Text() const;
    void SetText(const std::string& Text);
};

struct TButtonDescription {
    TBounds Bounds;
    std::string Caption;
    TFont Font;
};

class TButton : public TControl
{
public:
    TButton(TWinParent& Parent, const TButtonDescription& Description);
    std::string Caption() const;
    // Presses the button as a click would.
    void Click();
    TNotifyEvent OnClick;
};
