#include "support/XServer.h"
#include "support/Spawn.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

XServer::XServer()
{
    for (int number = 70; number < 100; ++number) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        if (std::filesystem::exists(socket) || std::filesystem::exists(lock))
            continue;
        Display = ":" + std::to_string(number);
        Pid = Spawn({"Xvfb", Display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Pid > 0 && !std::filesystem::exists(socket) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (Pid > 0 && std::filesystem::exists(socket)) {
            setenv("DISPLAY", Display.c_str(), 1);
            // This process draws offscreen; the programs it starts use the display.
            unsetenv("QT_QPA_PLATFORM");
            return;
        }
        Stop(Pid);
    }
}

XServer::~XServer()
{
    Stop(Pid);
}

QImage XServer::Screenshot(const std::string& KeepAs) const
{
    if (RunToEnd({"import", "-display", Display, "-window", "root", KeepAs}) != 0)
        return {};
    return QImage(QString::fromStdString(KeepAs));
}
