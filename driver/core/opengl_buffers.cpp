#include "core/opengl_buffers.h"

#include "core/intrusive_list.h"
#include "core/mp_call.h"
#include "core/mp_memory.h"
#include "core/opengl_client.h"
#include "core/opengl_client_table.h"
#include "core/pdev.h"
#include "core/pool.h"

namespace {

// OglAllocBuffer's kinds of memory.
constexpr ULONG kAgpBuffer = 2;
constexpr ULONG kChipReadBuffer = 1;  // PCI memory that the chip reads; any other kind is PCI as well

// Above this the page count no longer fits the size word of the mapping.
constexpr ULONG kMostBufferPages = (1u << (32 - kClientMapPageShift)) - 1;

struct LockedBuffer {
    ListLink<LockedBuffer> link;
    const AdapterShared* pBoard;
    void* pvBlock;
};

IntrusiveList<LockedBuffer, &LockedBuffer::link> g_buffers;

LockedBuffer* FindBuffer(const PDEV& pdev, const void* pvBlock) {
    return g_buffers.Find([&](const LockedBuffer& buffer) {
        return buffer.pvBlock == pvBlock && buffer.pBoard == pdev.pAdapterShared;
    });
}

// The client finds the bus address of every page at the start of the block, and after them the block's
// own address, by which it gives the block back.
void WritePageList(void* pvBlock, ULONG ulBusAddress, ULONG cPages) {
    auto* const pul = static_cast<ULONG*>(pvBlock);
    for (ULONG i = 0; i < cPages; ++i) pul[i] = ulBusAddress + i * kPageSize;
    pul[cPages] = reinterpret_cast<ULONG_PTR>(pvBlock);
}

// As AGP memory first, since a block of the other kind is refused and kept.
bool FreeEitherKind(HANDLE hDriver, void* pvBlock) {
    return MpFreeAgpMemory(hDriver, pvBlock) || MpFreePciMemory(hDriver, pvBlock);
}

void* AllocBlock(const PDEV& pdev, ULONG cPages, ULONG ulKind) {
    if (ulKind == kAgpBuffer) {
        return pdev.bAgp ? MpAllocAgpMemory(pdev.hDriver, cPages, MemoryPlacement::ReadByChip) : nullptr;
    }
    const MemoryPlacement placement =
        ulKind == kChipReadBuffer ? MemoryPlacement::ReadByChip : MemoryPlacement::ChannelRecord;
    return MpAllocPciMemory(pdev.hDriver, cPages, placement);
}

bool MapBlock(const PDEV& pdev, void* pvBlock, ULONG cPages, bool bAgp, void*& pvClient) {
    ULONG ulBusAddress;
    MpGetMemoryAddress(pvBlock, ulBusAddress);
    WritePageList(pvBlock, ulBusAddress, cPages);
    const ClientMapRequest request{ulBusAddress, cPages << kClientMapPageShift,
                                   bAgp ? client_map_kind::kAgp : client_map_kind::kPci};
    return MpCall<ioctl::MapClientMemory>(pdev.hDriver, request, pvClient);
}

}  // namespace

void ForgetLockedBuffers() {
    for (LockedBuffer& buffer : g_buffers) {
        g_buffers.Remove(buffer);
        EngFreeMem(&buffer);
    }
}

ULONG OglAllocBuffer(PDEV& pdev, const EscapeCall& call) {
    if (!ClientStream(pdev)) return 0;
    call.PutOutWord(0, 0);

    // An empty block has no room for its page list.
    const ULONG cPages = call.InWord(0);
    const ULONG ulKind = call.InWord(2);
    if (cPages == 0 || cPages > kMostBufferPages) return 0;
    void* const pvBlock = AllocBlock(pdev, cPages, ulKind);
    if (!pvBlock) return 0;

    auto* pBuffer = PoolAlloc<LockedBuffer>();
    void* pvClient = nullptr;
    if (!pBuffer || !MapBlock(pdev, pvBlock, cPages, ulKind == kAgpBuffer, pvClient)) {
        PoolFree(pBuffer);
        FreeEitherKind(pdev.hDriver, pvBlock);
        return 0;
    }
    *pBuffer = {{}, pdev.pAdapterShared, pvBlock};
    g_buffers.PushFront(*pBuffer);
    call.PutOutWord(0, reinterpret_cast<ULONG_PTR>(pvClient));
    return 1;
}

ULONG OglFreeBuffer(PDEV& pdev, const EscapeCall& call) {
    if (!ClientStream(pdev)) return 0;
    void* const pvBlock = reinterpret_cast<void*>(static_cast<ULONG_PTR>(call.InWord(0)));
    LockedBuffer* pBuffer = FindBuffer(pdev, pvBlock);
    if (!pBuffer) return 0;

    const bool bKindGiven = call.in.size() >= 2 * sizeof(ULONG);
    bool bFreed;
    if (!bKindGiven) {
        bFreed = FreeEitherKind(pdev.hDriver, pvBlock);
    } else if (call.InWord(1) == kAgpBuffer && pdev.bAgp) {
        bFreed = MpFreeAgpMemory(pdev.hDriver, pvBlock);
    } else {
        bFreed = MpFreePciMemory(pdev.hDriver, pvBlock);
    }
    // A block named with the wrong kind stays with the client, which may give it back again.
    if (!bFreed) return 0;
    g_buffers.Remove(*pBuffer);
    PoolFree(pBuffer);
    return 1;
}
