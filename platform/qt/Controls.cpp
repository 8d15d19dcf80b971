/*
 * Wraps Qt widgets as the form's panels, images, scroll bars, edits and buttons. A constructor
 * makes its widget as a child of the parent's client area, hands it to the shared base and sets it
 * up from a description. Later calls cast the base's widget pointer back to the type that
 * constructor made, so the two must agree. Panels and images paint themselves; for scroll bars and
 * buttons, Qt signals lead to the handlers OnChange and OnClick.
 */
#include "platform/qt/QtInternals.h"

#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

namespace
{

QWidget* ClientOf(TWinParent& Parent)
{
    // The void pointer must have been made from a QWidget*, as the panel and the form do; another
    // pointer type would make this cast invalid.
    return static_cast<QWidget*>(Parent.ClientArea());
}

void Place(QWidget* Widget, TBounds Bounds)
{
    Widget->setGeometry(Bounds.Left, Bounds.Top, Bounds.Width, Bounds.Height);
}

// Lines of Width pixels along the edges of Rect, top and left in one
// colour, bottom and right in the other; Rect shrinks by Width.
void Frame3D(QPainter& Painter, QRect& Rect, const QColor& TopLeft, const QColor& BottomRight,
             int Width)
{
    // Each pass draws a one-pixel ring and steps inside it, so Width 2 turns a 10 by 10 Rect into
    // 6 by 6. The second colour is drawn last and takes the two corners both colours share.
    for (int i = 0; i < Width; ++i) {
        Painter.setPen(TopLeft);
        Painter.drawLine(Rect.left(), Rect.top(), Rect.right(), Rect.top());
        Painter.drawLine(Rect.left(), Rect.top(), Rect.left(), Rect.bottom());
        Painter.setPen(BottomRight);
        Painter.drawLine(Rect.left(), Rect.bottom(), Rect.right(), Rect.bottom());
        Painter.drawLine(Rect.right(), Rect.top(), Rect.right(), Rect.bottom());
        Rect.adjust(1, 1, -1, -1);
    }
}

void Bevel(QPainter& Painter, QRect& Rect, TBevelCut Cut, int Width)
{
    const QPalette palette = QApplication::palette();
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    // Any other cut draws nothing and leaves Rect unshrunk, so the next ring starts at the same
    // edge.
    if (Cut == bvRaised)
        Frame3D(Painter, Rect, light, dark, Width);
    else if (Cut == bvLowered)
        Frame3D(Painter, Rect, dark, light, Width);
}

constexpr int SunkenBorder = 2; // pixels of the single border

} // namespace

TControl::TControl(std::unique_ptr<Impl> Implementation) : impl(std::move(Implementation)) {}

// The widget is not deleted here: QPointer does not own it, its Qt parent does.
TControl::~TControl() = default;

bool TControl::Visible() const
{
    // Tells whether the control itself is hidden, not whether it is on screen: one that was shown
    // inside a form not yet shown counts as visible.
    return impl->Widget && !impl->Widget->isHidden();
}

void TControl::SetVisible(bool Visible)
{
    if (impl->Widget)
        impl->Widget->setVisible(Visible);
}

TBounds TControl::Bounds() const
{
    QRect r = impl->Widget->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

PanelWidget::PanelWidget(QWidget* Parent, const TPanelDescription& Description)
    : QWidget(Parent), Client(new QWidget(this)), Caption(Description.Caption),
      Description(Description)
{
    setFont(ToQFont(Description.Font));
}

void PanelWidget::resizeEvent(QResizeEvent*)
{
    // The inset must match the two one-pixel rings that paintEvent draws. Bevels are not
    // subtracted: a bordered 100 by 50 panel has a 96 by 46 client area at (2, 2).
    int inset = Description.BorderStyle == bsSingle ? SunkenBorder : 0;
    Client->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
}

void PanelWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect r = rect();
    // From here the rings go from the outside in, each starting where the last left r, so their
    // order is the look of the panel. With a border, both bevels drawn at width 1 and BorderWidth
    // 2, each side loses 2 + 1 + 2 + 1 = 6 pixels.
    if (Description.BorderStyle == bsSingle) {
        const QPalette palette = QApplication::palette();
        Frame3D(painter, r, palette.color(QPalette::Dark), palette.color(QPalette::Light), 1);
        Frame3D(painter, r, palette.color(QPalette::Shadow), palette.color(QPalette::Midlight), 1);
    }
    const QColor face = ToQColor(Description.Color);
    Bevel(painter, r, Description.BevelOuter, Description.BevelWidth);
    // With the face colour on all sides this is a plain gap between the two bevels.
    Frame3D(painter, r, face, face, Description.BorderWidth);
    Bevel(painter, r, Description.BevelInner, Description.BevelWidth);
    // Fills only what the rings left over, and comes before the text, which it would otherwise
    // cover.
    painter.fillRect(r, face);
    painter.setPen(ToQColor(Description.Font.Color));
    painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine,
                     DisplayText(Caption, Description.Font));
}

TPanel::TPanel(TWinParent& Parent, const TPanelDescription& Description)
    : TControl(std::make_unique<Impl>(new PanelWidget(ClientOf(Parent), Description)))
{
    Place(impl->Widget, Description.Bounds);
    impl->Widget->setVisible(Description.Visible);
}

static PanelWidget* PanelOf(const TControl::Impl& Implementation)
{
    return static_cast<PanelWidget*>(Implementation.Widget.data());
}

std::string TPanel::Caption() const
{
    return PanelOf(*impl)->Caption;
}

void TPanel::SetCaption(const std::string& Caption)
{
    PanelWidget* panel = PanelOf(*impl);
    if (panel->Caption == Caption)
        return;
    panel->Caption = Caption;
    // Only asks for a repaint, so several changes in a row can end in one painting.
    panel->update();
}

void* TPanel::ClientArea()
{
    return PanelOf(*impl)->Client;
}

QPainter& ImageWidget::Painter()
{
    // The size is taken once, at the first drawing; a later resize of the widget leaves the
    // picture as it was. A new QImage holds undefined pixels, hence the fill.
    if (Image.isNull()) {
        Image = QImage(size(), QImage::Format_RGB32);
        Image.fill(Qt::white);
    }
    // Picture closes the painter, so the next drawing opens another, which starts with Qt's
    // default pen, brush and font.
    if (!Open) {
        Open = std::make_unique<QPainter>(&Image);
        Open->setRenderHint(QPainter::Antialiasing, false);
    }
    return *Open;
}

const QImage& ImageWidget::Picture()
{
    // Ending the painter completes its drawing before the pixels are read. A reference got from
    // Painter earlier is dangling after this.
    Open.reset();
    return Image;
}

void ImageWidget::paintEvent(QPaintEvent* Event)
{
    // Picture is called for its side effect too: it ends the open painter before Image is drawn
    // below.
    if (Picture().isNull())
        return;
    QPainter painter(this);
    // The same rectangle serves as target and source, so just the damaged part is copied,
    // unscaled.
    painter.drawImage(Event->rect(), Image, Event->rect());
}

TImage::TImage(TWinParent& Parent, TBounds Bounds)
    : TControl(std::make_unique<Impl>(new ImageWidget(ClientOf(Parent)))),
      Canvas(new TCanvas(*this))
{
    Place(impl->Widget, Bounds);
    impl->Widget->show();
}

TImage::~TImage()
{
    // The canvas was made with a reference to this image, so it goes before the base part and its
    // impl.
    delete Canvas;
}

TScrollBar::TScrollBar(TWinParent& Parent, const TScrollBarDescription& Description)
    : TControl(std::make_unique<Impl>(new QScrollBar(Qt::Horizontal, ClientOf(Parent))))
{
    auto* bar = static_cast<QScrollBar*>(impl->Widget.data());
    Place(bar, Description.Bounds);
    // The range must precede the value, which Qt clamps to it: with the default range of 0 to 99,
    // a Position of 500 would end as 99.
    bar->setRange(Description.Min, Description.Max);
    bar->setValue(Description.Position);
    bar->setSingleStep(Description.SmallChange);
    bar->setPageStep(Description.LargeChange);
    // It takes the keyboard focus, and its arrow keys move it the way they
    // point (Qt's scroll bars invert them by default).
    bar->setFocusPolicy(Qt::StrongFocus);
    bar->setInvertedControls(false);
    bar->show();
    // Connected last, so that setting the range and start value above does not call OnChange.
    QObject::connect(bar, &QScrollBar::valueChanged, [this] {
        if (OnChange)
            OnChange(this);
    });
}

int TScrollBar::Position() const
{
    return static_cast<QScrollBar*>(impl->Widget.data())->value();
}

void TScrollBar::SetPosition(int Position)
{
    // Qt clamps the value to the range and signals a real change, so OnChange runs for moves by
    // the program as well as by the user.
    static_cast<QScrollBar*>(impl->Widget.data())->setValue(Position);
}

TEdit::TEdit(TWinParent& Parent, const TEditDescription& Description)
    : TControl(std::make_unique<Impl>(new QLineEdit(ClientOf(Parent))))
{
    auto* edit = static_cast<QLineEdit*>(impl->Widget.data());
    Place(edit, Description.Bounds);
    // Changes a copy of the widget's own palette, so the colours other than the background stay.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, ToQColor(Description.Color));
    edit->setPalette(palette);
    edit->setFont(ToQFont(Description.Font));
    edit->setText(QString::fromStdString(Description.Text));
    edit->show();
}

std::string TEdit::Text() const
{
    return static_cast<QLineEdit*>(impl->Widget.data())->text().toStdString();
}

void TEdit::SetText(const std::string& Text)
{
    static_cast<QLineEdit*>(impl->Widget.data())->setText(QString::fromStdString(Text));
}

TButton::TButton(TWinParent& Parent, const TButtonDescription& Description)
    : TControl(std::make_unique<Impl>(new QPushButton(ClientOf(Parent))))
{
    auto* button = static_cast<QPushButton*>(impl->Widget.data());
    Place(button, Description.Bounds);
    button->setText(QString::fromStdString(Description.Caption));
    button->setFont(ToQFont(Description.Font));
    button->show();
    // The user's click takes the same path as a call of Click from the program.
    QObject::connect(button, &QPushButton::clicked, [this] { Click(); });
}

std::string TButton::Caption() const
{
    return static_cast<QPushButton*>(impl->Widget.data())->text().toStdString();
}

void TButton::Click()
{
    if (OnClick)
        OnClick(this);
}
