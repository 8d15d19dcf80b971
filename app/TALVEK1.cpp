// Program start.
#include "app/StartOptions.h"
#include "app/TALVEK1p.h"
#include "platform/Arguments.h"
#include "platform/Console.h"

#include <iostream>
#include <sstream>

int main(int argc, char* argv[])
{
    // Before anything of the platform: --help needs no display.
    ConnectConsole();
    TStartOptions options;
    std::ostringstream out, err;
    const int ended = ReadCommandLine(ProgramArguments(argc, argv), options, out, err);
    if (ended >= 0) {
        ShowStartText(out.str(), err.str());
        return ended;
    }
    // What the start has to say (where the meter serves its readings) goes
    // to standard error only: a window needs no box for it.
    std::cerr << err.str() << std::flush;
    CatchEndRequests();
    StartPlatform(argc, argv, options.Headless);
    Application->Initialize();
    Application->CreateForm(Form1);
    ApplyStartOptions(options);
    Application->Run();
    return 0;
}
