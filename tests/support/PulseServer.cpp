/*
 * Runs a private PulseAudio or PipeWire server in a temporary folder, with a source, testsrc, that
 * reads its samples from a FIFO. The constructor points the process's environment at that folder,
 * and the children started later inherit it. Start brings up the server, waits until testsrc is
 * the default and then starts a recorder, whose file Drained reads back; Feed runs the program
 * that writes the signal. Further sources each get a feeder and a recorder of their own, kept in
 * Extras. The destructor stops the processes before it removes the folder.
 */
#include "support/PulseServer.h"
#include "support/Spawn.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

// Polls Ready every 50 ms for at most Within.
template <typename Test> bool Await(Test Ready, std::chrono::seconds Within)
{
    const auto deadline = Clock::now() + Within;
    // The deadline is looked at only between tries, so a slow Ready can overrun it.
    while (Clock::now() < deadline) {
        if (Ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace

SoundServer TestedServer()
{
    const char* name = std::getenv("TALVEK_TEST_SERVER");
    // PulseAudio is the default when the variable is unset; an unknown name throws, so that a
    // typing error does not quietly test the wrong server.
    if (name == nullptr || std::strcmp(name, "pulseaudio") == 0)
        return SoundServer::PulseAudio;
    if (std::strcmp(name, "pipewire") == 0)
        return SoundServer::PipeWire;
    throw std::runtime_error(std::string("unknown TALVEK_TEST_SERVER: ") + name);
}

const char* NameOf(SoundServer Server)
{
    return Server == SoundServer::PipeWire ? "PipeWire" : "PulseAudio";
}

PulseServer::PulseServer(SoundServer Kind) : Kind(Kind)
{
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/talvek-pulse-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        throw std::runtime_error("no private folder for the audio server");
    Dir = pattern;
    chmod(Dir.c_str(), 0700);
    // PipeWire's PulseAudio service puts its socket under XDG_RUNTIME_DIR, set below; PulseAudio
    // is told its path in the script.
    Socket = Kind == SoundServer::PipeWire ? Dir + "/pulse/native" : Dir + "/pulse.sock";
    setenv("XDG_RUNTIME_DIR", Dir.c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + Socket).c_str(), 1);
    // The servers would otherwise read and write the home folder's settings
    // and state.
    setenv("HOME", Dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Dir + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (Dir + "/state").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + Dir + "/bus").c_str(), 1);
}

PulseServer::~PulseServer()
{
    for (auto& [name, extra] : Extras) {
        Stop(extra.Drain);
        Stop(extra.Feeder);
    }
    StopFeeding();
    Kill();
    // The error code form keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(Dir, ignored);
}

bool PulseServer::Start()
{
    // AwaitSource takes the FIFO as a sign that the source is there, so one left by an earlier run
    // must go first.
    std::filesystem::remove(Dir + "/src.fifo");
    const bool started = Kind == SoundServer::PipeWire ? StartPipeWire() : StartPulseAudio();
    if (started && AwaitSource()) {
        DrainPid = SpawnLogged(
            {"parec", "-d", "testsrc", "--raw", "--latency-msec=20", Dir + "/drained.raw"},
            Dir + "/server.log");
        if (DrainPid > 0)
            return true;
    }
    Kill();
    return false;
}

std::string PulseServer::Drained() const
{
    // The recorder may still be writing; this is what has reached the file so far.
    std::ifstream file(Dir + "/drained.raw", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string PulseServer::LogTail(std::size_t Lines) const
{
    std::vector<std::string> kept;
    for (const char* name : {"/pa.log", "/server.log"}) {
        std::ifstream file(Dir + name);
        for (std::string line; std::getline(file, line);)
            kept.push_back(line);
    }
    std::string tail;
    for (std::size_t i = kept.size() - std::min(kept.size(), Lines); i < kept.size(); ++i)
        tail += kept[i] + "\n";
    return tail;
}

bool PulseServer::StartPulseAudio()
{
    const std::string script = Dir + "/test.pa";
    // The unnamed stream is closed at the end of the statement, so the script is complete before
    // the server reads it.
    std::ofstream(script) << "load-module module-native-protocol-unix auth-anonymous=1 socket="
                          << Socket << "\n"
                          << "load-module module-pipe-source source_name=testsrc file=" << Dir
                          << "/src.fifo format=s16le rate=44100 channels=2\n"
                          << "set-default-source testsrc\n";
    // With -n the default script is not loaded, so the server has just these modules, and the idle
    // time of -1 keeps it running without clients. Nothing is waited for here; AwaitSource does
    // that.
    ProtocolPid =
        Spawn({"pulseaudio", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1",
               "--system=false", "-n", "-F", script, "--log-target=file:" + Dir + "/pa.log"});
    return ProtocolPid > 0;
}

bool PulseServer::StartPipeWire()
{
    // The graph runs at the source's rate, so that the samples arrive as fed
    // and are not resampled.
    const std::string conf = Dir + "/config/pipewire/pipewire.conf.d";
    std::filesystem::create_directories(conf);
    std::ofstream(conf + "/rate.conf") << "context.properties = {\n"
                                       << "  default.clock.rate = 44100\n"
                                       << "  default.clock.allowed-rates = [ 44100 ]\n"
                                       << "}\n";
    // The session manager needs a session bus.
    BusPid = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                    "--address=unix:path=" + Dir + "/bus"});
    if (BusPid < 0 ||
        !Await([&] { return std::filesystem::exists(Dir + "/bus"); }, std::chrono::seconds(10)))
        return false;
    // Each step waits for the socket of the one before: the bus, then the graph, then the two that
    // connect to it.
    GraphPid = SpawnLogged({"pipewire"}, Dir + "/server.log");
    if (GraphPid < 0 || !Await([&] { return std::filesystem::exists(Dir + "/pipewire-0"); },
                               std::chrono::seconds(10)))
        return false;
    SessionPid = SpawnLogged({"wireplumber"}, Dir + "/server.log");
    ProtocolPid = SpawnLogged({"pipewire-pulse"}, Dir + "/server.log");
    // Both processes are already running; an answer to pactl shows that the service accepts
    // clients.
    if (SessionPid < 0 || ProtocolPid < 0 ||
        !Await(
            [&] {
                return RunToEnd({"pactl", "info"}) == 0;
            },
            std::chrono::seconds(10)))
        return false;
    return RunToEnd({"pactl", "load-module", "module-pipe-source", "source_name=testsrc",
                     "file=" + Dir + "/src.fifo", "format=s16le", "rate=44100", "channels=2"}) == 0;
}

bool PulseServer::AwaitSource()
{
    // PipeWire's session manager learns of a new source a moment after it
    // is made, and only then takes it as the default.
    return Await(
        [&] {
            // The default is set anew on every try, since a request made too early may not take
            // effect. Reading it back decides.
            if (!std::filesystem::exists(Dir + "/src.fifo") ||
                RunToEnd({"pactl", "set-default-source", "testsrc"}) != 0)
                return false;
            return OutputOf({"pactl", "get-default-source"}) == "testsrc\n";
        },
        std::chrono::seconds(10));
}

void PulseServer::Kill()
{
    // The recorder goes first, then the servers in the reverse of their starting order.
    Stop(DrainPid);
    Stop(ProtocolPid);
    Stop(SessionPid);
    Stop(GraphPid);
    Stop(BusPid);
}

void PulseServer::Hang()
{
    // The test matters: kill with -1 would signal every process it may, and with 0 the caller's
    // own group. A stopped process keeps its listening socket, so new connections queue up instead
    // of being refused.
    if (ProtocolPid > 0)
        kill(ProtocolPid, SIGSTOP);
}

void PulseServer::Resume()
{
    if (ProtocolPid > 0)
        kill(ProtocolPid, SIGCONT);
}

int PulseServer::PendingConnections() const
{
    // A listening socket's receive queue, as ss shows it, holds the
    // connections not yet accepted.
    std::istringstream lines(OutputOf({"ss", "-xlnH"}));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind, state, path;
        int queued = -1, limit = 0;
        // A line "u_str LISTEN 3 128 PATH" gives 3. The result is 0 when nobody waits and -1 when
        // the socket is not listed.
        fields >> kind >> state >> queued >> limit >> path;
        if (path == Socket)
            return queued;
    }
    return -1;
}

int PulseServer::RecordStreamsOf(pid_t Client) const
{
    // Asked by the server's own address, whatever the process's is now.
    const std::string server = "--server=unix:" + Socket;
    // This first request tells a server that does not answer (-1) from one without such streams
    // (0). The timeout keeps a hung server from blocking the caller.
    if (RunToEnd({"timeout", "5", "pactl", server, "info"}) != 0)
        return -1;
    std::istringstream lines(OutputOf({"timeout", "5", "pactl", server, "list", "source-outputs"}));
    // The quotes belong to the mark, so that client 12 is not found in 123.
    const std::string mark = "application.process.id = \"" + std::to_string(Client) + "\"";
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.find(mark) != std::string::npos;
    return count;
}

bool PulseServer::AddSource(const std::string& Name, const std::vector<std::string>& Args)
{
    // The server makes the FIFO; its feeder starts the moment it is there.
    const std::string fifo = Dir + "/" + Name + ".fifo";
    std::filesystem::remove(fifo);
    if (RunToEnd({"pactl", "load-module", "module-pipe-source", "source_name=" + Name,
                  "file=" + fifo, "format=s16le", "rate=44100", "channels=2"}) != 0 ||
        !Await([&] { return std::filesystem::exists(fifo); }, std::chrono::seconds(10)))
        return false;
    Extra& extra = Extras[Name];
    std::vector<std::string> command{TALVEK_FIFO_FEEDER, fifo};
    command.insert(command.end(), Args.begin(), Args.end());
    extra.Feeder = Spawn(command);
    // What this recorder receives is thrown away; Drained covers testsrc alone.
    extra.Drain = SpawnLogged({"parec", "-d", Name, "--raw", "--latency-msec=20", "/dev/null"},
                              Dir + "/server.log");
    return extra.Feeder > 0 && extra.Drain > 0;
}

bool PulseServer::RemoveSource(const std::string& Name)
{
    std::istringstream modules(OutputOf({"pactl", "list", "short", "modules"}));
    std::string index;
    // The space after the name keeps "mic" from matching "mic2"; it is there because AddSource
    // passes file= next. The index is what precedes the first tab.
    for (std::string line; std::getline(modules, line);)
        if (line.find("source_name=" + Name + " ") != std::string::npos)
            index = line.substr(0, line.find('\t'));
    Extra& extra = Extras[Name];
    Stop(extra.Drain);
    // The feeder is stopped only after the module is unloaded, so the source is fed up to its
    // removal.
    const bool removed = !index.empty() && RunToEnd({"pactl", "unload-module", index}) == 0;
    Stop(extra.Feeder);
    return removed;
}

bool PulseServer::AddSink(const std::string& Name)
{
    // The server also gives the sink a monitor source, Name.monitor.
    return RunToEnd({"pactl", "load-module", "module-null-sink", "sink_name=" + Name}) == 0;
}

bool PulseServer::SetDefaultSource(const std::string& Name)
{
    // PipeWire's session manager takes a new source as default only once it
    // knows of it.
    return Await(
        [&] {
            // Success of the command is not enough; the name must also read back as the default.
            return RunToEnd({"pactl", "set-default-source", Name}) == 0 && DefaultSource() == Name;
        },
        std::chrono::seconds(10));
}

std::string PulseServer::DefaultSource() const
{
    std::string name = OutputOf({"pactl", "get-default-source"});
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

void PulseServer::Feed(const std::vector<std::string>& Args)
{
    // Two feeders on one FIFO would mix their samples. The new one counts from frame 0, so the
    // signal starts afresh.
    StopFeeding();
    std::vector<std::string> command{TALVEK_FIFO_FEEDER, Dir + "/src.fifo"};
    command.insert(command.end(), Args.begin(), Args.end());
    FeederPid = Spawn(command);
}

void PulseServer::StopFeeding()
{
    Stop(FeederPid);
}

void PulseServer::StallSource()
{
    // A stopped PipeWire graph continues with ResumeSource. With PulseAudio the feeder is ended
    // instead, and ResumeSource does nothing: samples flow again only after another Feed.
    if (Kind == SoundServer::PipeWire)
        kill(GraphPid, SIGSTOP);
    else
        StopFeeding();
}

void PulseServer::ResumeSource()
{
    if (Kind == SoundServer::PipeWire)
        kill(GraphPid, SIGCONT);
}
