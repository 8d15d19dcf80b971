// Texts, colours and fonts in the system's own terms.
#include "platform/win32/Internals.h"

std::wstring Wide(const std::string& Utf8)
{
    if (Utf8.empty())
        return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), int(Utf8.size()), nullptr, 0);
    std::wstring text(length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), int(Utf8.size()), text.data(), length);
    return text;
}

std::string Utf8(const std::wstring& Text)
{
    if (Text.empty())
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, Text.data(), int(Text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string text(length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, Text.data(), int(Text.size()), text.data(), length, nullptr,
                        nullptr);
    return text;
}

std::string WindowText(HWND Window)
{
    std::wstring text(GetWindowTextLengthW(Window) + 1, L'\0');
    text.resize(GetWindowTextW(Window, text.data(), int(text.size())));
    return Utf8(text);
}

COLORREF ToColorRef(TColor Color)
{
    if (Color & 0x80000000)
        return GetSysColor(int(Color & 0xFF));
    return Color & 0xFFFFFF;
}

HFONT MakeFont(const TFont& Font)
{
    int height = Font.Height;
    // The window is laid out in pixels at 96 per inch; a font given in points
    // keeps that size on any screen, or it would outgrow what it labels.
    if (Font.Size != 0)
        height = -MulDiv(Font.Size, 96, 72);
    return CreateFontW(height, 0, 0, 0, Font.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       Font.Charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, Wide(Font.Name).c_str());
}
