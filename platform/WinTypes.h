// The integer and handle types that the instrument's code uses with the
// system calls, with the widths the calls define.
#pragma once

#ifdef _WIN32
#include "platform/win32/SystemHeaders.h"
#else

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using BOOL = int;
using DWORD_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using LPSTR = char*;
using LPVOID = void*;

struct HGLOBAL__;
using HGLOBAL = HGLOBAL__*;

#endif
