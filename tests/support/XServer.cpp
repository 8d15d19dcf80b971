/*
 * Runs a private Xvfb and works on it by three routes: Xlib over one connection finds, measures
 * and closes windows, xdotool plays keyboard and mouse, and import with tesseract turns the screen
 * into pictures and text. The constructor sets DISPLAY, which xdotool and the programs started
 * later take from the environment. When Xvfb does not come up, Pid is -1 and Connection stays
 * null; WindowsTitled then finds nothing, while Geometry and Close need an open connection.
 */
#include "support/XServer.h"
#include "support/Spawn.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace
{

::Display* Dpy(void* Connection)
{
    // Xlib's type is written ::Display because XServer has a member of that name.
    return static_cast<::Display*>(Connection);
}

std::string TitleOf(::Display* Dpy, Window W)
{
    char* name = nullptr;
    std::string title;
    if (XFetchName(Dpy, W, &name) && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

} // namespace

XServer::XServer()
{
    // Xvfb takes the first free display itself and says which: tests that
    // run side by side never race for one number.
    int said = -1;
    Pid = SpawnReadable(
        {"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, said);
    std::string number;
    pollfd ready{said, POLLIN, 0};
    char c = 0;
    // Each byte may take up to 10 seconds. If Xvfb ends early, read returns 0 and the loop stops;
    // "99" and a newline give display ":99".
    while (Pid > 0 && poll(&ready, 1, 10000) == 1 && read(said, &c, 1) == 1 && c != '\n')
        number += c;
    if (said >= 0)
        close(said);
    // Without the newline the number may be cut short, so it is not used; Stop sets Pid to -1,
    // which makes Running false.
    if (c != '\n' || number.empty()) {
        Stop(Pid);
        return;
    }
    Display = ":" + number;
    setenv("DISPLAY", Display.c_str(), 1);
    // This process draws offscreen; the programs it starts use the display.
    unsetenv("QT_QPA_PLATFORM");
    Connection = XOpenDisplay(Display.c_str());
}

XServer::~XServer()
{
    // The connection goes first: XCloseDisplay still talks to the server, and Xlib ends the whole
    // process when the connection is broken.
    if (Connection != nullptr)
        XCloseDisplay(Dpy(Connection));
    Stop(Pid);
}

QImage XServer::Screenshot(const std::string& KeepAs) const
{
    if (RunToEnd({"import", "-display", Display, "-window", "root", KeepAs}) != 0)
        return {};
    return QImage(QString::fromStdString(KeepAs));
}

std::vector<unsigned long> XServer::WindowsTitled(const std::string& Title) const
{
    std::vector<unsigned long> found;
    if (Connection == nullptr)
        return found;
    ::Display* dpy = Dpy(Connection);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // This lists only the direct children of the root, so a titled window nested deeper is not
    // found.
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count))
        return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(dpy, children[i], &attributes) &&
            attributes.map_state == IsViewable && TitleOf(dpy, children[i]) == Title)
            found.push_back(children[i]);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

QRect XServer::Geometry(unsigned long W) const
{
    ::Display* dpy = Dpy(Connection);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy, W, &attributes))
        return {};
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent; translating the window's own 0,0 to
    // the root gives the screen coordinates that Click and a screenshot use.
    XTranslateCoordinates(dpy, W, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

void XServer::Close(unsigned long W) const
{
    ::Display* dpy = Dpy(Connection);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = W;
    event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    // Format 32 means that the data is read as longs, here the protocol's atom and a time.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window, which can
    // then close in its own way.
    XSendEvent(dpy, W, False, NoEventMask, &event);
    // No reply is awaited, so without the flush the message could stay in Xlib's buffer.
    XFlush(dpy);
}

void XServer::PressKey(unsigned long W, const std::string& Key) const
{
    // One command does both, and --sync holds the key back until the window has the focus.
    RunToEnd({"xdotool", "windowfocus", "--sync", std::to_string(W), "key", Key});
}

void XServer::Click(int X, int Y, int Times) const
{
    RunToEnd({"xdotool", "mousemove", "--sync", std::to_string(X), std::to_string(Y), "click",
              "--repeat", std::to_string(Times), "--delay", "40", "1"});
}

std::string ReadText(const QImage& Screen, QRect Area, const std::string& KeepAs,
                     bool (*IsInk)(QRgb), double Scale, const char* Whitelist)
{
    QImage crop(Area.size(), QImage::Format_RGB32);
    // Area must lie within Screen, as its pixels are read without a bounds check here.
    for (int y = 0; y < Area.height(); ++y)
        for (int x = 0; x < Area.width(); ++x)
            crop.setPixel(x, y, IsInk(Screen.pixel(Area.x() + x, Area.y() + y)) ? 0 : 0xFFFFFF);
    // Glyphs 10 pixels high need a Scale of 3 to reach some 30.
    crop.scaled(crop.size() * Scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .save(QString::fromStdString(KeepAs + ".png"));
    // Mode 7 treats the picture as a single line of text; tesseract adds .txt to the output name
    // itself.
    std::vector<std::string> command{"tesseract", KeepAs + ".png", KeepAs, "--psm", "7"};
    if (Whitelist != nullptr)
        command.insert(command.end(), {"-c", std::string("tessedit_char_whitelist=") + Whitelist});
    // A visible marker tells a failed run from a picture in which no text was found, which gives
    // an empty line.
    if (RunToEnd(command) != 0)
        return "(tesseract failed)";
    std::ifstream text(KeepAs + ".txt");
    std::string line;
    std::getline(text, line);
    return line;
}
