/*
 * Reads the meter's pixels and size from the bitmap that the Win32 layer keeps for the main
 * window's Image1, treating a picture that does not exist yet as empty.
 */
#include "support/WindowFixture.h"

#include "platform/win32/Internals.h"

std::uint32_t MeterPixel(int X, int Y)
{
    const Picture* picture = ExistingPicture(*MainWindow().Image1);
    if (picture == nullptr || X < 0 || Y < 0 || X >= picture->Width || Y >= picture->Height)
        return 0;
    // Rows follow one another without padding: at width 100, pixel (3, 2) is Bits[203].
    return picture->Bits[Y * picture->Width + X] & 0xFFFFFF;
}

PictureSize MeterSize()
{
    const Picture* picture = ExistingPicture(*MainWindow().Image1);
    return picture == nullptr ? PictureSize{0, 0} : PictureSize{picture->Width, picture->Height};
}

std::vector<std::uint32_t> MeterPixels(int Left, int Top, int Width, int Height)
{
    const Picture* picture = ExistingPicture(*MainWindow().Image1);
    std::vector<std::uint32_t> pixels;
    pixels.reserve(std::size_t(Width) * Height);
    // The rectangle must lie within the picture; only a missing picture is answered with zeros.
    for (int y = Top; y < Top + Height; ++y)
        for (int x = Left; x < Left + Width; ++x)
            pixels.push_back(picture == nullptr ? 0
                                                : picture->Bits[y * picture->Width + x] & 0xFFFFFF);
    return pixels;
}
