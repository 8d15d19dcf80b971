// The main window made once per test program, with access to the pixels of
// its meter picture.
#pragma once

#include "app/TALVEK1p.h"

#include <cstdint>
#include <vector>

// Creates Form1 on first use.
TForm1& MainWindow();

// 0x00RRGGBB of one pixel of the meter picture.
std::uint32_t MeterPixel(int X, int Y);

// The size of the meter picture (0 by 0 before the first drawing).
struct PictureSize {
    int Width, Height;
    bool operator==(const PictureSize&) const = default;
};
PictureSize MeterSize();
// The pixels of a box of the meter picture, row after row.
std::vector<std::uint32_t> MeterPixels(int Left, int Top, int Width, int Height);
inline std::vector<std::uint32_t> WholeMeter()
{
    return MeterPixels(0, 0, 800, 330);
}

inline constexpr std::uint32_t Black = 0x000000;
inline constexpr std::uint32_t Aqua = 0x00FFFF;
inline constexpr std::uint32_t White = 0xFFFFFF;
