// A private virtual X display (Xvfb) for the real program's windows, with
// what a person does there: look, read, press keys, click, close.
#pragma once

#include <sys/types.h>

#include <QImage>
#include <QRect>

#include <string>
#include <vector>

class XServer
{
public:
    // Starts Xvfb on a free display, which it chooses, and points DISPLAY
    // at it for the programs this process starts.
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Running() const { return Pid > 0; }
    pid_t ProcessId() const { return Pid; }
    // The whole screen as it is now, also kept in the file KeepAs.
    QImage Screenshot(const std::string& KeepAs) const;

    // Mapped top-level windows whose title is Title, and where they are.
    std::vector<unsigned long> WindowsTitled(const std::string& Title) const;
    QRect Geometry(unsigned long Window) const;
    // Asks a window to close as a window manager does (WM_DELETE_WINDOW).
    void Close(unsigned long Window) const;
    // Gives a window the keyboard focus and presses a key there.
    void PressKey(unsigned long Window, const std::string& Key) const;
    // Clicks the left button at a point of the screen, Times times.
    void Click(int X, int Y, int Times = 1) const;

private:
    pid_t Pid = -1;
    std::string Display;
    void* Connection = nullptr;
};

// Reads a line of text from a part of a screenshot: pixels for which
// IsInk holds become black on white, the crop is scaled by Scale (the
// reader does best with glyphs some 30 pixels high).
std::string ReadText(const QImage& Screen, QRect Area, const std::string& KeepAs,
                     bool (*IsInk)(QRgb), double Scale, const char* Whitelist = nullptr);
