#include "platform/qt/QtInternals.h"

#include <algorithm>
#include <cstdlib>

namespace
{

ImageWidget& WidgetOf(TImage& Image)
{
    return *static_cast<ImageWidget*>(Image.Internals().Widget.data());
}

int Sign(int Value)
{
    return (Value > 0) - (Value < 0);
}

// A headless meter's window is never shown: what it would draw, nobody
// sees (a third of its processor time went to drawing the needle).
bool Unseen()
{
    return Application != nullptr && Application->Headless();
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
    ImageWidget& widget = WidgetOf(Owner);
    QPainter& painter = widget.Painter();
    const QColor colour = ToQColor(Pen.Color);
    if (Pen.Width <= 1) {
        // A thin line stops one pixel short of its end point.
        const int dx = X - PenX;
        const int dy = Y - PenY;
        if (dx != 0 || dy != 0) {
            int endX = X;
            int endY = Y;
            if (std::abs(dx) >= std::abs(dy)) {
                endX = X - Sign(dx);
                endY = PenY + static_cast<int>(std::lround(double(dy) * (endX - PenX) / dx));
            } else {
                endY = Y - Sign(dy);
                endX = PenX + static_cast<int>(std::lround(double(dx) * (endY - PenY) / dy));
            }
            painter.setPen(QPen(colour, 0));
            painter.drawLine(PenX, PenY, endX, endY);
        }
    } else {
        painter.setPen(QPen(colour, Pen.Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(PenX, PenY, X, Y);
    }
    // One repaint of the whole picture collects any number of drawings.
    widget.update();
    PenX = X;
    PenY = Y;
}

void TCanvas::TextOut(int X, int Y, const std::string& Text)
{
    if (Unseen())
        return;
    ImageWidget& widget = WidgetOf(Owner);
    QPainter& painter = widget.Painter();
    QFont font = ToQFont(Font);
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    const QString shown = DisplayText(Text, Font);
    const QFontMetrics metrics(font);
    if (Brush.Style == bsSolid)
        painter.fillRect(QRect(X, Y, metrics.horizontalAdvance(shown), metrics.height()),
                         ToQColor(Brush.Color));
    painter.setPen(ToQColor(Font.Color));
    painter.drawText(X, Y + metrics.ascent(), shown);
    widget.update();
}
