#include "platform/Arguments.h"
#include "platform/win32/Internals.h"

#include <shellapi.h>

// The wide command line, so that a path in any script reaches the program
// as it was typed, whatever the system's code page.
std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr)
        return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(Utf8(wide[i]));
    LocalFree(wide);
    return arguments;
}
