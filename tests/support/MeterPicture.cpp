/*
 * Reads the meter's pixels and size from the QImage held by the widget behind the main window's
 * Image1; that widget must be an ImageWidget, as the cast is unchecked.
 */
#include "support/MeterPicture.h"
#include "support/WindowFixture.h"

#include "platform/qt/QtInternals.h"

const QImage& MeterPicture()
{
    return static_cast<ImageWidget*>(MainWindow().Image1->Internals().Widget.data())->Picture();
}

std::uint32_t MeterPixel(int X, int Y)
{
    // The mask drops the alpha byte: 0xFF102030 becomes 0x102030.
    return MeterPicture().pixel(X, Y) & 0xFFFFFF;
}

PictureSize MeterSize()
{
    const QImage& picture = MeterPicture();
    return {picture.width(), picture.height()};
}

std::vector<std::uint32_t> MeterPixels(int Left, int Top, int Width, int Height)
{
    const QImage& picture = MeterPicture();
    std::vector<std::uint32_t> pixels;
    pixels.reserve(std::size_t(Width) * Height);
    for (int y = Top; y < Top + Height; ++y)
        for (int x = Left; x < Left + Width; ++x)
            pixels.push_back(picture.pixel(x, y) & 0xFFFFFF);
    return pixels;
}
