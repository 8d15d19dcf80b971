// Program start.
#include "app/CycleRecord.h"
#include "app/StartOptions.h"
#include "app/TALVEK1p.h"
#include "platform/Arguments.h"
#include "platform/Console.h"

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
    StartPlatform(argc, argv, options.Headless);
    Application->Initialize();
    Application->CreateForm(Form1);
    ApplyStartOptions(options);
    Application->Run();
    // A headless meter whose record failed has failed.
    return options.Headless && RecordLost() ? 1 : 0;
}
