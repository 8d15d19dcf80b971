/*
 * Draws lines and text into a QImage held by the image's widget, then asks the widget to repaint
 * just the touched area. Each drawing call fetches that picture, made white on first use, paints
 * with a short-lived QPainter and ends it before requesting the update. The pen position carries
 * over from MoveTo or LineTo to the next LineTo; TextOut leaves it alone.
 */
#include "platform/QtInternals.h"

#include <QPainter>

#include <cstdlib>

namespace
{

ImageWidget& WidgetOf(TImage& Image)
{
    return *static_cast<ImageWidget*>(Image.Internals().Widget.data());
}

// The picture of the image, made at the first drawing in the image's size.
QImage& PictureOf(TImage& Image)
{
    ImageWidget& widget = WidgetOf(Image);
    if (widget.Picture.isNull()) {
        widget.Picture = QImage(widget.size(), QImage::Format_RGB32);
        widget.Picture.fill(Qt::white);
    }
    return widget.Picture;
}

int Sign(int Value)
{
    return (Value > 0) - (Value < 0);
}

} // namespace

void TCanvas::MoveTo(int X, int Y)
{
    PenX = X;
    PenY = Y;
}

void TCanvas::LineTo(int X, int Y)
{
    QImage& picture = PictureOf(Owner);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor colour = ToQColor(Pen.Color);
    if (Pen.Width <= 1) {
        // A thin line stops one pixel short of its end point.
        const int dx = X - PenX;
        const int dy = Y - PenY;
        if (dx != 0 || dy != 0) {
            int endX = X;
            int endY = Y;
            // The end moves back one pixel along the longer axis and the other coordinate follows
            // the slope: from (0,0) to (10,4), endX is 9 and endY is lround(4 * 9 / 10.0) = 4. The
            // divisor cannot be zero, as the longer difference is nonzero here.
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
    painter.end();
    // A wide pen paints beyond its end points, so the area grows on each side: width 3 gives 3 / 2
    // + 1 = 2 pixels. The area needs the old pen position, which is therefore replaced only
    // afterwards.
    const int reach = Pen.Width / 2 + 1;
    WidgetOf(Owner).update(QRect(QPoint(std::min(PenX, X), std::min(PenY, Y)),
                                 QPoint(std::max(PenX, X), std::max(PenY, Y)))
                               .adjusted(-reach, -reach, reach, reach));
    PenX = X;
    PenY = Y;
}

void TCanvas::TextOut(int X, int Y, const std::string& Text)
{
    QImage& picture = PictureOf(Owner);
    QPainter painter(&picture);
    QFont font = ToQFont(Font);
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    const QString shown = DisplayText(Text, Font);
    const QFontMetrics metrics(font);
    const QRect cell(X, Y, metrics.horizontalAdvance(shown), metrics.height());
    if (Brush.Style == bsSolid)
        painter.fillRect(cell, ToQColor(Brush.Color));
    painter.setPen(ToQColor(Font.Color));
    // Qt places text by its baseline, so the ascent is added to keep Y at the top of the cell.
    painter.drawText(X, Y + metrics.ascent(), shown);
    painter.end();
    WidgetOf(Owner).update(cell);
}
