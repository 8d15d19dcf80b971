/*
 * Builds the global memory calls on malloc, with a header before each block. The handle is the
 * header's address, and GlobalLock turns it into the address of the caller's bytes behind it. A
 * counter follows the blocks not yet freed, and a settable hook can make an allocation fail.
 */
#include "platform/GlobalMemory.h"
#include "platform/GlobalMemorySeam.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

// Each block carries its size and lock count in front of the caller's bytes.
struct BlockHeader {
    SIZE_T Size;
    unsigned Locks;
};
// Rounded up to a multiple of the strictest alignment, so the caller's bytes are aligned as
// malloc's own: with an alignment of 16, a 12-byte header would take 16.
constexpr SIZE_T HeaderBytes = (sizeof(BlockHeader) + alignof(std::max_align_t) - 1) /
                               alignof(std::max_align_t) * alignof(std::max_align_t);

std::function<bool(SIZE_T)> RefuseAllocation;
std::atomic<int> BlocksHeld{0};

BlockHeader* HeaderOf(HGLOBAL hMem)
{
    return reinterpret_cast<BlockHeader*>(hMem);
}

} // namespace

void SetGlobalAllocRefusal(std::function<bool(SIZE_T)> Refuse)
{
    RefuseAllocation = std::move(Refuse);
}

int GlobalBlocksHeld()
{
    return BlocksHeld.load();
}

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    if (RefuseAllocation && RefuseAllocation(dwBytes))
        return nullptr;
    // Keeps the sum below from wrapping round to a tiny allocation.
    if (dwBytes > SIZE_MAX - HeaderBytes)
        return nullptr;
    void* raw = std::malloc(HeaderBytes + dwBytes);
    if (raw == nullptr)
        return nullptr;
    auto* header = new (raw) BlockHeader{dwBytes, 0};
    if (uFlags & GMEM_ZEROINIT)
        std::memset(static_cast<char*>(raw) + HeaderBytes, 0, dwBytes);
    ++BlocksHeld;
    return reinterpret_cast<HGLOBAL>(header);
}

SIZE_T GlobalSize(HGLOBAL hMem)
{
    return hMem ? HeaderOf(hMem)->Size : 0;
}

LPVOID GlobalLock(HGLOBAL hMem)
{
    if (hMem == nullptr)
        return nullptr;
    ++HeaderOf(hMem)->Locks;
    return reinterpret_cast<char*>(hMem) + HeaderBytes;
}

BOOL GlobalUnlock(HGLOBAL hMem)
{
    if (hMem == nullptr || HeaderOf(hMem)->Locks == 0)
        return 0;
    // Nonzero while locks remain: after two locks, the first unlock returns 1 and the second 0.
    return --HeaderOf(hMem)->Locks != 0;
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    if (hMem == nullptr)
        return nullptr;
    HeaderOf(hMem)->~BlockHeader();
    std::free(hMem);
    --BlocksHeld;
    return nullptr;
}
