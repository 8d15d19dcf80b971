// What a crash of a Windows program under Wine leaves, made readable: the
// trace the program writes on standard error, and the core of a Wine
// process that a signal ended.
#pragma once

#include <string>

// Trace with each frame of Program ("  crash_probe.exe+0x1234") followed by
// the function of Program's file that holds it.
std::string Symbolized(const std::string& Trace, const std::string& Program);
// The stacks of every thread of each core file in Folder, as gdb gives
// them (each core is removed once read); empty where there is none.
std::string CoreStacks(const std::string& Folder);
