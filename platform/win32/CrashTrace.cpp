// A crash leaves a trace on standard error: the exception, the address it
// happened at and the stack, each address as module+offset, which
// addr2line turns into a function with the program file that crashed.
#include "platform/win32/Internals.h"

#include <io.h>

#include <cstdio>

namespace
{

// Written with nothing but the stack and the system: the heap may be what
// broke.
void Write(const char* Text, int Length)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
    if (handle == INVALID_HANDLE_VALUE || Length <= 0)
        return;
    DWORD written = 0, mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        wchar_t wide[512];
        const int count = MultiByteToWideChar(CP_UTF8, 0, Text, Length, wide, 512);
        WriteConsoleW(handle, wide, static_cast<DWORD>(count), &written, nullptr);
    } else {
        WriteFile(handle, Text, static_cast<DWORD>(Length), &written, nullptr);
    }
}

// "  talvek.exe+0x1a2b3", or the bare address outside every module.
void WriteAddress(const char* Before, DWORD64 Address)
{
    char line[400];
    HMODULE module = nullptr;
    char path[MAX_PATH] = "?";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(Address), &module) &&
        GetModuleFileNameA(module, path, MAX_PATH) > 0) {
        const char* name = path;
        for (const char* c = path; *c != '\0'; ++c)
            if (*c == '\\' || *c == '/')
                name = c + 1;
        Write(line, std::snprintf(line, sizeof line, "%s%s+0x%llx\n", Before, name,
                                  static_cast<unsigned long long>(
                                      Address - reinterpret_cast<DWORD64>(module))));
    } else {
        Write(line, std::snprintf(line, sizeof line, "%s0x%llx\n", Before,
                                  static_cast<unsigned long long>(Address)));
    }
}

LONG WINAPI WriteCrash(EXCEPTION_POINTERS* Pointers)
{
    char line[160];
    Write(line,
          std::snprintf(line, sizeof line, "talvek: pád programu, výjimka 0x%08lx\n",
                        static_cast<unsigned long>(Pointers->ExceptionRecord->ExceptionCode)));
    // Walked by the unwind tables every 64-bit function has, from the
    // faulting instruction up.
    CONTEXT context = *Pointers->ContextRecord;
    for (int frame = 0; frame < 64 && context.Rip != 0; ++frame) {
        WriteAddress("  ", context.Rip);
        DWORD64 base = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &base, nullptr);
        if (function == nullptr) {
            // A leaf function: its return address is on top of the stack.
            context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
            context.Rsp += 8;
        } else {
            void* handlerData = nullptr;
            DWORD64 establisher = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, context.Rip, function, &context, &handlerData,
                             &establisher, nullptr);
        }
    }
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void TraceCrashes()
{
    SetUnhandledExceptionFilter(WriteCrash);
}
