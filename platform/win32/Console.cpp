#include "platform/Console.h"
#include "platform/win32/Internals.h"

#include <io.h>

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

void WriteErrorLine(const std::string& Line)
{
    // The stream, not the process's handle: a console attached at the start
    // is reached through the stream only.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
    if (handle == INVALID_HANDLE_VALUE)
        return;
    DWORD mode = 0, written = 0;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring text = Wide(Line);
        WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    } else {
        WriteFile(handle, Line.data(), static_cast<DWORD>(Line.size()), &written, nullptr);
    }
}
