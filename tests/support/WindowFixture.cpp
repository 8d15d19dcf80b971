#include "support/WindowFixture.h"

#include "platform/QtInternals.h"

TForm1& MainWindow()
{
    if (Form1 == nullptr)
        Application->CreateForm(Form1);
    return *Form1;
}

const QImage& MeterPicture()
{
    return static_cast<ImageWidget*>(MainWindow().Image1->Internals().Widget.data())->Picture();
}

std::uint32_t MeterPixel(int X, int Y)
{
    return MeterPicture().pixel(X, Y) & 0xFFFFFF;
}
