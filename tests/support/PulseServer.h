// A private sound server speaking the PulseAudio protocol, whose default
// source is a FIFO that the test feeds with exact samples at real-time
// pace: PulseAudio itself, or PipeWire with its session manager and its
// PulseAudio server (pipewire-pulse) on a private message bus.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

enum class SoundServer { PulseAudio, PipeWire };

// The server the tests run against: TALVEK_TEST_SERVER names it
// ("pulseaudio", the default, or "pipewire").
SoundServer TestedServer();
const char* NameOf(SoundServer Server);

class PulseServer
{
public:
    // Gives this process a private runtime folder and server address, so
    // that every audio client in it talks only to this server.
    explicit PulseServer(SoundServer Kind = TestedServer());
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Starts the server and waits until it answers and its FIFO exists;
    // then keeps a recorder draining the source so it never backs up.
    bool Start();
    // What the draining recorder has received from the source so far: what
    // the server delivered, glitches of its own included.
    std::string Drained() const;
    // The last Lines lines the server's processes and the drain logged.
    std::string LogTail(std::size_t Lines) const;
    // Ends the server (SIGTERM by its PID) and waits for it.
    void Kill();
    bool Running() const { return ProtocolPid > 0; }
    // Stops the process that answers the clients (SIGSTOP), and lets it go
    // on (SIGCONT): a server alive but hung.
    void Hang();
    void Resume();
    // Connections to the server's socket that it has yet to accept; -1 when
    // its socket is not listening.
    int PendingConnections() const;
    // Record streams on the server now (its source outputs) that the
    // process Client made; -1 when the server does not answer.
    int RecordStreamsOf(pid_t Client) const;

    // Another FIFO source of this name beside the test source, fed with the
    // signal that Args name from the moment the server reads it, and
    // drained like it; false when the server did not make it.
    bool AddSource(const std::string& Name, const std::vector<std::string>& Args);
    // Removes a source that AddSource made; its feeder and drain end.
    bool RemoveSource(const std::string& Name);
    // A sink that plays nowhere: its monitor is a source of the sound of an
    // output.
    bool AddSink(const std::string& Name);
    bool SetDefaultSource(const std::string& Name);
    std::string DefaultSource() const;

    // Starts a feeder process with the signal that Args name (see
    // FifoFeeder.cpp), replacing the one before.
    void Feed(const std::vector<std::string>& Args);
    // Kills the feeder: the source then gets no more data.
    void StopFeeding();
    // The source delivers nothing until ResumeSource. On PulseAudio the
    // feeder is stopped; PipeWire fills a FIFO that runs dry with silence,
    // so there its graph is stopped (SIGSTOP) instead, the process that
    // answers the clients still running.
    void StallSource();
    void ResumeSource();

    const SoundServer Kind;

private:
    bool StartPulseAudio();
    bool StartPipeWire();
    // Waits until the server answers and its test source is the default.
    bool AwaitSource();

    std::string Dir;
    std::string Socket;
    pid_t BusPid = -1;
    pid_t GraphPid = -1;    // pipewire
    pid_t SessionPid = -1;  // wireplumber
    pid_t ProtocolPid = -1; // pulseaudio, or pipewire-pulse
    pid_t DrainPid = -1;
    pid_t FeederPid = -1;
    // The feeders and drains of the sources AddSource made, by name.
    struct Extra {
        pid_t Feeder = -1, Drain = -1;
    };
    std::map<std::string, Extra> Extras;
};
