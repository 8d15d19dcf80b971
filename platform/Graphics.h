// Colours, fonts, pens and the canvas of a picture.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>
#include <string>

// 0x00BBGGRR, or a system colour (high bit set, index in the low byte).
using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBtnFace = 0x8000000F;
inline constexpr TColor clWindowText = 0x80000008;

// The character set a font is asked for; the Symbol set puts Greek letters
// and signs in the places of Latin ones.
using TFontCharset = BYTE;
#ifndef _WIN32
inline constexpr TFontCharset DEFAULT_CHARSET = 1;
inline constexpr TFontCharset SYMBOL_CHARSET = 2;
inline constexpr TFontCharset EASTEUROPE_CHARSET = 238;
#endif

struct TFont {
    std::string Name = "MS Sans Serif";
    // Negative: the character height in pixels without the internal leading.
    int Height = -11;
    // In points; used instead of Height when nonzero.
    int Size = 0;
    TColor Color = clWindowText;
    bool Bold = false;
    TFontCharset Charset = DEFAULT_CHARSET;
};

struct TPen {
    int Width = 1;
    TColor Color = clBlack;
};

enum TBrushStyle { bsSolid, bsClear };

struct TBrush {
    TBrushStyle Style = bsSolid;
    TColor Color = clWhite;
};

class TImage;

// Draws on the picture of an image. Pen, Font and Brush are read when a
// line or text is drawn.
class TCanvas
{
public:
    explicit TCanvas(TImage& Owner) : Owner(Owner) {}

    TPen Pen;
    TFont Font{"MS Sans Serif", 0, 8, clWindowText};
    TBrush Brush;

    void MoveTo(int X, int Y);
    // Draws from the current point to (X, Y), which becomes the current
    // point; a one-pixel line leaves the end point itself unpainted.
    void LineTo(int X, int Y);
    // Places the top-left corner of the text's cell at (X, Y).
    void TextOut(int X, int Y, const std::string& Text);

private:
    TImage& Owner;
    int PenX = 0;
    int PenY = 0;
};
