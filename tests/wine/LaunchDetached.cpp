// Starts a program as the desktop starts one, without standard streams and
// without a console, waits for it and returns its exit code:
// launch_detached PROGRAM [ARGUMENTS...]
#include <windows.h>

#include <shellapi.h>

#include <string>

int main()
{
    int count = 0;
    wchar_t** argument = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argument == nullptr || count < 2)
        return 126;
    std::wstring line;
    for (int i = 1; i < count; ++i)
        line += (i > 1 ? L" \"" : L"\"") + std::wstring(argument[i]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES; // all three null
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        nullptr, &startup, &process))
        return 127;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 127;
    GetExitCodeProcess(process.hProcess, &code);
    return int(code);
}
