#include "support/MeterPicture.h"
#include "support/WindowFixture.h"

#include "platform/QtInternals.h"

const QImage& MeterPicture()
{
    return static_cast<ImageWidget*>(MainWindow().Image1->Internals().Widget.data())->Picture();
}

std::uint32_t MeterPixel(int X, int Y)
{
    return MeterPicture().pixel(X, Y) & 0xFFFFFF;
}
