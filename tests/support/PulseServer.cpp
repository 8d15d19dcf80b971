#include "support/PulseServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace
{

pid_t Spawn(const std::vector<std::string>& Args)
{
    std::vector<char*> argv;
    for (const std::string& a : Args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int RunToEnd(const std::vector<std::string>& Args)
{
    pid_t pid = Spawn(Args);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Stop(pid_t& Pid)
{
    if (Pid <= 0)
        return;
    kill(Pid, SIGTERM);
    waitpid(Pid, nullptr, 0);
    Pid = -1;
}

} // namespace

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
