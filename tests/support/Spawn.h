// Child processes for tests: start with arguments, run to the end, stop.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// Starts a program found on the PATH (or by its path) with its output
// discarded; -1 when it cannot be started.
pid_t Spawn(const std::vector<std::string>& Args);
// The same with its standard output and error appended to the file Log.
pid_t SpawnLogged(const std::vector<std::string>& Args, const std::string& Log);
// The same with its standard output into a pipe whose reading end becomes
// Output (the caller closes it); -1 when it cannot be started.
pid_t SpawnReadable(const std::vector<std::string>& Args, int& Output);
// Runs a program to its end; its exit code, or -1.
int RunToEnd(const std::vector<std::string>& Args);
// Runs a program to its end and returns what it wrote to standard output.
std::string OutputOf(const std::vector<std::string>& Args);
// What a program that ran to its end left: exit code (-1 when it did not
// exit), standard output and standard error.
struct RunResult {
    int Exit = -1;
    std::string Out, Err;
};
RunResult RunCaptured(const std::vector<std::string>& Args);
// Waits for Pid to end: its exit code (128 + the signal that ended it), Pid
// then -1; or -1 when it has not ended within the time.
int AwaitExit(pid_t& Pid, std::chrono::milliseconds Within);
// SIGTERM (and SIGCONT, should it be stopped), then waits for it; Pid
// becomes -1.
void Stop(pid_t& Pid);
