#include "platform/qt/QtInternals.h"

#include <QSocketNotifier>

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace
{

// A signal handler may do next to nothing: it writes a byte that the loop
// reads, and the loop ends the program as a close of the window would.
int Pipe[2] = {-1, -1};

void NoteSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(Pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void CatchEndRequests()
{
    if (Pipe[0] >= 0 || ::pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

void EndOnSignals(QObject* Parent, std::function<void()> End)
{
    if (Pipe[0] < 0)
        return;
    // A signal that came before is in the pipe already: the loop's first
    // look at it ends the program.
    auto* notifier = new QSocketNotifier(Pipe[0], QSocketNotifier::Read, Parent);
    QObject::connect(notifier, &QSocketNotifier::activated, Parent, [End = std::move(End)] {
        char bytes[16];
        while (::read(Pipe[0], bytes, sizeof bytes) > 0) {
        }
        End();
    });
}
