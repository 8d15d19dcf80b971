// The main window made once per test program, with access to the pixels of
// its meter picture.
#pragma once

#include "app/TALVEK1p.h"

#include <cstdint>

// Creates Form1 on first use.
TForm1& MainWindow();

// 0x00RRGGBB of one pixel of the meter picture.
std::uint32_t MeterPixel(int X, int Y);

inline constexpr std::uint32_t Black = 0x000000;
inline constexpr std::uint32_t Aqua = 0x00FFFF;
inline constexpr std::uint32_t White = 0xFFFFFF;
