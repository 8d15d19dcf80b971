#include "platform/Console.h"
#include "platform/win32/Internals.h"

#include <cstdio>
#include <iostream>

namespace
{

bool Usable(DWORD Which)
{
    HANDLE handle = GetStdHandle(Which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

bool Connected = false;

} // namespace

// A program of the window kind gets no console of its own: started from a
// command prompt it writes to that one, unless its streams are redirected.
void ConnectConsole()
{
    Connected = Usable(STD_OUTPUT_HANDLE) && Usable(STD_ERROR_HANDLE);
    if (Connected || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (!Usable(STD_OUTPUT_HANDLE))
        std::freopen("CONOUT$", "w", stdout);
    if (!Usable(STD_ERROR_HANDLE))
        std::freopen("CONOUT$", "w", stderr);
    std::ios::sync_with_stdio();
    Connected = true;
}

void ShowStartText(const std::string& Out, const std::string& Err)
{
    if (Connected) {
        std::cout << Out << std::flush;
        std::cerr << Err << std::flush;
        return;
    }
    const bool refused = !Err.empty();
    MessageBoxW(nullptr, Wide(refused ? Err : Out).c_str(), L"TALVEK",
                MB_OK | (refused ? MB_ICONERROR : MB_ICONINFORMATION));
}
