// Starts the platform as the program does, then writes through a null
// pointer two calls down: crash_probe. What it leaves on standard error is
// the trace a crash of the program would leave.
#include "platform/Application.h"

namespace
{

[[gnu::noinline]] void WriteThroughNull(volatile int* Where)
{
    *Where = 1;
}

[[gnu::noinline]] void CallsTheFault(volatile int* Where)
{
    WriteThroughNull(Where);
    asm volatile(""); // no tail call: this frame stays on the stack
}

} // namespace

int main(int argc, char** argv)
{
    StartPlatform(argc, argv, true);
    // Read back from a volatile, so that the compiler cannot see the null.
    static volatile int* volatile nowhere = nullptr;
    CallsTheFault(nowhere);
    return 0;
}
