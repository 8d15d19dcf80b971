// The console's requests to end the program: they come on a thread of the
// system's own, so they are handed to the message loop as a close of the
// main window.
#include "platform/win32/Internals.h"

#include <atomic>

namespace
{

std::atomic<HWND> MainWindow = nullptr;
// A request that came before the main window was known.
std::atomic<bool> EndAsked = false;
HANDLE Ended = nullptr;

void AskToEnd()
{
    EndAsked = true;
    if (HWND main = MainWindow)
        PostMessageW(main, WM_CLOSE, 0, 0);
}

BOOL WINAPI OnConsoleEvent(DWORD Event)
{
    switch (Event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        AskToEnd();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The system ends the process once this returns (at the latest
        // after 5 s): the cycle and the close handler finish first.
        AskToEnd();
        WaitForSingleObject(Ended, 4500);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void CatchEndRequests()
{
    if (Ended != nullptr)
        return;
    Ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void EndOnConsoleEvents(HWND Main)
{
    MainWindow = Main;
    if (EndAsked)
        PostMessageW(Main, WM_CLOSE, 0, 0);
}

void EndingDone()
{
    if (Ended != nullptr)
        SetEvent(Ended);
}
