// The console's requests to end the program: they come on a thread of the
// system's own, so they are handed to the message loop as a close of the
// main window.
#include "platform/win32/Internals.h"

#include <atomic>

namespace
{

std::atomic<HWND> MainWindow = nullptr;
HANDLE Ended = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD Event)
{
    switch (Event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        PostMessageW(MainWindow, WM_CLOSE, 0, 0);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The system ends the process once this returns (at the latest
        // after 5 s): the cycle and the close handler finish first.
        PostMessageW(MainWindow, WM_CLOSE, 0, 0);
        WaitForSingleObject(Ended, 4500);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void EndOnConsoleEvents(HWND Main)
{
    MainWindow = Main;
    if (Ended == nullptr)
        Ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void EndingDone()
{
    if (Ended != nullptr)
        SetEvent(Ended);
}
