#include "support/PulseServer.h"
#include "support/Spawn.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

PulseServer::PulseServer()
{
    char pattern[] = "/tmp/talvek-pulse-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        throw std::runtime_error("no private folder for the audio server");
    Dir = pattern;
    chmod(Dir.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", Dir.c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + Dir + "/pulse.sock").c_str(), 1);
    // The server would otherwise write its cookie and state into the home folder.
    setenv("HOME", Dir.c_str(), 1);
}

PulseServer::~PulseServer()
{
    StopFeeding();
    Kill();
    std::error_code ignored;
    std::filesystem::remove_all(Dir, ignored);
}

bool PulseServer::Start()
{
    const std::string script = Dir + "/test.pa";
    const std::string fifo = Dir + "/src.fifo";
    std::filesystem::remove(fifo);
    std::ofstream(script) << "load-module module-native-protocol-unix auth-anonymous=1 socket="
                          << Dir << "/pulse.sock\n"
                          << "load-module module-pipe-source source_name=testsrc file=" << fifo
                          << " format=s16le rate=44100 channels=2\n"
                          << "set-default-source testsrc\n";
    ServerPid =
        Spawn({"pulseaudio", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1",
               "--system=false", "-n", "-F", script, "--log-target=file:" + Dir + "/pa.log"});
    if (ServerPid < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(fifo) && RunToEnd({"pactl", "info"}) == 0) {
            DrainPid = Spawn({"parec", "-d", "testsrc", "--raw"});
            return DrainPid > 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Kill();
    return false;
}

void PulseServer::Kill()
{
    Stop(DrainPid);
    Stop(ServerPid);
}

void PulseServer::Feed(const std::vector<std::string>& Args)
{
    StopFeeding();
    std::vector<std::string> command{TALVEK_FIFO_FEEDER, Dir + "/src.fifo"};
    command.insert(command.end(), Args.begin(), Args.end());
    FeederPid = Spawn(command);
}

void PulseServer::StopFeeding()
{
    Stop(FeederPid);
}
