// Starting an outside program.
#pragma once

#include "platform/WinTypes.h"

// On Windows the system's own declarations are used.
#ifndef _WIN32

inline constexpr UINT SW_SHOWNORMAL = 1;
inline constexpr UINT ERROR_FILE_NOT_FOUND = 2;

// Starts the program of the command line (its name, then blank-separated
// arguments; no shell is involved) and returns without waiting for it.
// Above 31 when it started, ERROR_FILE_NOT_FOUND when it could not.
UINT WinExec(const char* CmdLine, UINT CmdShow);

#endif
