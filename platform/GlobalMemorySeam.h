// Test access to the global memory calls: refuse chosen allocations and
// count the blocks that are still held.
#pragma once

#include "platform/WinTypes.h"

#include <functional>

// Called with the size of every allocation; returning true refuses it.
// An empty function refuses nothing.
void SetGlobalAllocRefusal(std::function<bool(SIZE_T)> Refuse);

// Blocks allocated and not yet freed.
int GlobalBlocksHeld();
