/*
 * Starts child processes through one wrapper of posix_spawnp that decides where their standard
 * output and error go. Spawn, SpawnLogged and SpawnReadable return at once, and the caller must
 * later reap the child with AwaitExit or Stop. RunToEnd, OutputOf and RunCaptured wait for the
 * child themselves. A pid of -1 means that there is no child, and the two reaping functions set it
 * so once the child is gone.
 */
#include "support/Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

extern char** environ;

namespace
{

// Starts Args with standard output sent to Output and standard error to
// Error (descriptors), each discarded when -1; closes CloseInChild in the
// child when it is not -1.
pid_t SpawnWithOutput(const std::vector<std::string>& Args, int Output, int CloseInChild,
                      int Error = -1)
{
    // These pointers borrow the strings of Args, which must stay unchanged until the spawn call
    // returns.
    std::vector<char*> argv;
    for (const std::string& a : Args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in this order. A descriptor made by dup2 is not close-on-exec,
    // so 1 and 2 survive although the descriptor they copy may be.
    if (Output >= 0)
        posix_spawn_file_actions_adddup2(&actions, Output, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (CloseInChild >= 0)
        posix_spawn_file_actions_addclose(&actions, CloseInChild);
    if (Error >= 0)
        posix_spawn_file_actions_adddup2(&actions, Error, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace

pid_t Spawn(const std::vector<std::string>& Args)
{
    return SpawnWithOutput(Args, -1, -1);
}

pid_t SpawnLogged(const std::vector<std::string>& Args, const std::string& Log)
{
    // Output and error share this file, and O_APPEND keeps a new process from overwriting what an
    // earlier one logged.
    const int file = open(Log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (file < 0)
        return -1;
    const pid_t pid = SpawnWithOutput(Args, file, -1, file);
    close(file);
    return pid;
}

pid_t SpawnReadable(const std::vector<std::string>& Args, int& Output)
{
    int pipeEnds[2];
    Output = -1;
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = SpawnWithOutput(Args, pipeEnds[1], pipeEnds[0]);
    // While this process held the writing end, the reader would never see the end of the output.
    close(pipeEnds[1]);
    if (pid < 0)
        close(pipeEnds[0]);
    else
        Output = pipeEnds[0];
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

std::string OutputOf(const std::vector<std::string>& Args)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return "";
    const pid_t pid = SpawnWithOutput(Args, pipeEnds[1], pipeEnds[0]);
    close(pipeEnds[1]);
    std::string output;
    char buffer[4096];
    // Read to the end before waiting: a child that writes more than the pipe holds would block,
    // and waiting for it first would never return.
    for (ssize_t n; pid > 0 && (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return output;
}

namespace
{

// A file that is gone as soon as it is opened: only its descriptor stays.
int AnonymousFile()
{
    char name[] = "/tmp/talvek-run-XXXXXX";
    const int file = mkstemp(name);
    if (file >= 0)
        unlink(name);
    return file;
}

std::string ContentsOf(int File)
{
    std::string text;
    char buffer[4096];
    // The child wrote through the same open file, so the shared offset stands at the end; pread
    // starts from 0 regardless of it.
    for (ssize_t n; (n = pread(File, buffer, sizeof buffer, off_t(text.size()))) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

} // namespace

RunResult RunCaptured(const std::vector<std::string>& Args)
{
    RunResult result;
    const int out = AnonymousFile(), err = AnonymousFile();
    // Files take both streams without a reader, whereas two pipes read one after the other could
    // block the child on the second.
    const pid_t pid = out < 0 || err < 0 ? -1 : SpawnWithOutput(Args, out, -1, err);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.Exit = WEXITSTATUS(status);
    if (out >= 0) {
        result.Out = ContentsOf(out);
        close(out);
    }
    if (err >= 0) {
        result.Err = ContentsOf(err);
        close(err);
    }
    return result;
}

int AwaitExit(pid_t& Pid, std::chrono::milliseconds Within)
{
    const auto deadline = std::chrono::steady_clock::now() + Within;
    // The child is checked at least once, even when Within is zero. After a timeout Pid keeps its
    // value, so the caller can wait again or call Stop. A child ended by SIGTERM (15) gives 143.
    do {
        int status = 0;
        if (waitpid(Pid, &status, WNOHANG) == Pid) {
            Pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
}

void Stop(pid_t& Pid)
{
    // kill would take 0 as the caller's process group and -1 as every process it may signal.
    if (Pid <= 0)
        return;
    // A stopped process keeps SIGTERM pending until SIGCONT wakes it; without the second signal
    // the wait below would hang.
    kill(Pid, SIGTERM);
    kill(Pid, SIGCONT);
    waitpid(Pid, nullptr, 0);
    Pid = -1;
}
