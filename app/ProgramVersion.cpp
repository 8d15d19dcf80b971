// The one file that reads the version header, which every build writes
// anew: the rest of the program does not wait for it.
#include "app/ProgramVersion.h"

#include "generated/Version.h"

const char* ProgramVersion()
{
    return TALVEK_VERSION;
}
