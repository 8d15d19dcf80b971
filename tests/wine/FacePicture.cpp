// Paints the six meter faces one after the other and writes the pixels of
// each to a file: face_picture FILE. Run under two screen resolutions, the
// files must be the same.
#include "platform/Application.h"
#include "support/WindowFixture.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    StartPlatform(argc, argv);
    TForm1& form = MainWindow();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr)
        return 2;
    for (auto paint : {&TForm1::DrawScale100, &TForm1::DrawScale200, &TForm1::DrawScale500,
                       &TForm1::DrawScale1000, &TForm1::DrawScale2000, &TForm1::DrawScale5000}) {
        (form.*paint)();
        const auto pixels = WholeMeter();
        std::fwrite(pixels.data(), sizeof pixels[0], pixels.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
