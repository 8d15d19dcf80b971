#include "support/WindowFixture.h"

#include "platform/win32/Internals.h"

std::uint32_t MeterPixel(int X, int Y)
{
    const Picture* picture = ExistingPicture(*MainWindow().Image1);
    if (picture == nullptr || X < 0 || Y < 0 || X >= picture->Width || Y >= picture->Height)
        return 0;
    return picture->Bits[Y * picture->Width + X] & 0xFFFFFF;
}
