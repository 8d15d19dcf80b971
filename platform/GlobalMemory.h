// Global memory blocks: allocate, ask the size, lock to an address, unlock, free.
#pragma once

#include "platform/WinTypes.h"

// On Windows the system's own declarations are used.
#ifndef _WIN32

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_DDESHARE = 0x2000;

// Returns no handle (nullptr) when the block cannot be had.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// 0 for no handle.
SIZE_T GlobalSize(HGLOBAL hMem);
// The block stays at this address until the matching GlobalUnlock.
LPVOID GlobalLock(HGLOBAL hMem);
// Nonzero while the block is still locked.
BOOL GlobalUnlock(HGLOBAL hMem);
// Returns nullptr on success.
HGLOBAL GlobalFree(HGLOBAL hMem);

#endif
