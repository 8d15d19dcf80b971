// Sanitizer settings built into every program of a sanitizer build.
// Full stacks let a leak inside a library that has been unloaded again be
// told apart from ours.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0:detect_leaks=1:abort_on_error=0";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// Standard error keeps only what the program says: the list of the
// suppressions used would follow every run.
extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}

// Leaks of libraries we do not own:
// - caches the font configuration library keeps for the whole process;
// - a buffer of the message bus library, read on Qt's bus thread;
// - allocations by the start-up code of libraries that ALSA loads as plugins
//   while PortAudio probes the sound system, and unloads again.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:_dl_init\n";
}
