// A private virtual X display (Xvfb) for the real program's window.
#pragma once

#include <sys/types.h>

#include <QImage>

#include <string>

class XServer
{
public:
    // Starts Xvfb on the first free display from :70 on and points DISPLAY
    // at it for the programs this process starts.
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Running() const { return Pid > 0; }
    // The whole screen as it is now.
    QImage Screenshot(const std::string& KeepAs) const;

private:
    pid_t Pid = -1;
    std::string Display;
};
