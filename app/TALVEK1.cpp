// Program start.
#include "app/StartOptions.h"
#include "app/TALVEK1p.h"
#include "platform/Arguments.h"

#include <iostream>

int main(int argc, char* argv[])
{
    // Before anything of the platform: --help needs no display.
    TStartOptions options;
    const int ended = ReadCommandLine(ProgramArguments(argc, argv), options, std::cout, std::cerr);
    if (ended >= 0)
        return ended;
    StartPlatform(argc, argv);
    Application->Initialize();
    Application->CreateForm(Form1);
    ApplyStartOptions(options);
    Application->Run();
    return 0;
}
