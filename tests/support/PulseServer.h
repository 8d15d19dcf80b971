// A private PulseAudio server whose default source is a FIFO that the test
// feeds with exact samples at real-time pace.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class PulseServer
{
public:
    // Gives this process a private runtime folder and server address, so
    // that every audio client in it talks only to this server.
    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Starts the server and waits until it answers and its FIFO exists;
    // then keeps a recorder draining the source so it never backs up.
    bool Start();
    // Ends the server (SIGTERM by its PID) and waits for it.
    void Kill();
    bool Running() const { return ServerPid > 0; }

    // Starts a feeder process with the signal that Args name (see
    // FifoFeeder.cpp), replacing the one before.
    void Feed(const std::vector<std::string>& Args);
    // Kills the feeder: the source then gets no more data.
    void StopFeeding();

private:
    std::string Dir;
    pid_t ServerPid = -1;
    pid_t DrainPid = -1;
    pid_t FeederPid = -1;
};
