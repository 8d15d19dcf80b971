#include "platform/qt/QtInternals.h"

#include <QFont>
#include <QPalette>

#include <cmath>
#include <map>

namespace
{

// Where the Symbol font's code page puts Greek letters and signs in the
// places of Latin ones.
const std::map<char, char16_t> SymbolEncoding = {
    {'A', u'\u0391'},  {'B', u'\u0392'}, {'C', u'\u03A7'}, {'D', u'\u0394'}, {'E', u'\u0395'},
    {'F', u'\u03A6'},  {'G', u'\u0393'}, {'H', u'\u0397'}, {'I', u'\u0399'}, {'J', u'\u03D1'},
    {'K', u'\u039A'},  {'L', u'\u039B'}, {'M', u'\u039C'}, {'N', u'\u039D'}, {'O', u'\u039F'},
    {'P', u'\u03A0'},  {'Q', u'\u0398'}, {'R', u'\u03A1'}, {'S', u'\u03A3'}, {'T', u'\u03A4'},
    {'U', u'\u03A5'},  {'V', u'\u03C2'}, {'W', u'\u03A9'}, {'X', u'\u039E'}, {'Y', u'\u03A8'},
    {'Z', u'\u0396'},  {'a', u'\u03B1'}, {'b', u'\u03B2'}, {'c', u'\u03C7'}, {'d', u'\u03B4'},
    {'e', u'\u03B5'},  {'f', u'\u03C6'}, {'g', u'\u03B3'}, {'h', u'\u03B7'}, {'i', u'\u03B9'},
    {'j', u'\u03D5'},  {'k', u'\u03BA'}, {'l', u'\u03BB'}, {'m', u'\u03BC'}, {'n', u'\u03BD'},
    {'o', u'\u03BF'},  {'p', u'\u03C0'}, {'q', u'\u03B8'}, {'r', u'\u03C1'}, {'s', u'\u03C3'},
    {'t', u'\u03C4'},  {'u', u'\u03C5'}, {'v', u'\u03D6'}, {'w', u'\u03C9'}, {'x', u'\u03BE'},
    {'y', u'\u03C8'},  {'z', u'\u03B6'}, {'~', u'\u223C'}, {'-', u'\u2212'}, {'*', u'\u2217'},
    {'\'', u'\u220B'}, {'"', u'\u2200'}, {'$', u'\u2203'}, {'@', u'\u2245'}, {'\\', u'\u2234'},
    {'^', u'\u22A5'},  {'`', u'\u203E'},
};

// The faces of the Symbol encoding's Greek letters and signs.
const char* const SymbolFace = "DejaVu Sans";

} // namespace

void SubstituteFonts()
{
    QFont::insertSubstitution("Arial", "Liberation Sans");
    QFont::insertSubstitution("Arial Narrow CE", "Liberation Sans Narrow");
    // No face has this misspelt name, so the font mapper falls back on the
    // plain family; with its glyph widths the separate "." of a scale's
    // decimal label lands in the gap between the two digits.
    QFont::insertSubstitution("Arial Narow", "Liberation Sans");
    QFont::insertSubstitution("MS Sans Serif", "Liberation Sans");
}

QString SymbolText(const std::string& Text)
{
    QString shown;
    for (char c : Text) {
        auto mapped = SymbolEncoding.find(c);
        shown += mapped != SymbolEncoding.end() ? QChar(mapped->second) : QChar::fromLatin1(c);
    }
    return shown;
}

QString DisplayText(const std::string& Text, const TFont& Font)
{
    return Font.Charset == SYMBOL_CHARSET ? SymbolText(Text) : QString::fromStdString(Text);
}

QColor ToQColor(TColor Color)
{
    if (Color & 0x80000000) {
        const QPalette palette = QApplication::palette();
        return Color == clBtnFace ? palette.color(QPalette::Button)
                                  : palette.color(QPalette::WindowText);
    }
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

QFont ToQFont(const TFont& Font)
{
    QFont font(Font.Charset == SYMBOL_CHARSET ? QString(SymbolFace)
                                              : QString::fromStdString(Font.Name));
    // The layout was made at 96 pixels per inch.
    if (Font.Size != 0)
        font.setPixelSize(static_cast<int>(std::lround(Font.Size * 96.0 / 72.0)));
    else
        font.setPixelSize(std::abs(Font.Height));
    font.setBold(Font.Bold);
    return font;
}
