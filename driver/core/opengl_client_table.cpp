/*
 * Hands out slots to OpenGL clients and keeps, for each slot, a row of chunks and a row of
 * mappings in two flat arrays. One static ClientState holds it all, so both heads work on the same
 * table. TakeSlot makes the table when there is none and grows it when it is full, RowOf finds a
 * client's rows from its identifier, and FreeSlot clears them for the next holder. The table goes
 * when the stream has no opens left, or at unload.
 */
#include "core/opengl_client_table.h"

#include <algorithm>
#include <cstring>

#include "core/opengl_buffers.h"
#include "core/pdev.h"
#include "core/pool.h"

namespace {

constexpr ULONG kSlotStep = 16;

// Slot 0 is never handed out, so that a client that was never given a slot has no row.
constexpr ULONG kFirstSlot = 1;

struct ClientState {
    ClientTable table{};
    bool bTable = false;
    ULONG iHint = kFirstSlot;  // the slot handed out last
    ULONG cUnslottedOpens = 0;
    ULONG ulLastStateBuffer = 0;
};

constinit ClientState g_clients;

void FreeTable(ClientTable& table) {
    PoolFree(table.pjInUse);
    PoolFree(table.pulChunks);
    PoolFree(table.pulMappings);
    table = {};
}

// The old contents are copied, and the new slots and rows are zero. Nothing changes on failure.
bool ResizeTable(ClientTable& table, ULONG cCapacity, ULONG cRow) {
    ULONG cEntries;
    if (__builtin_mul_overflow(cCapacity, cRow, &cEntries)) return false;
    ClientTable grown{PoolAlloc<BYTE>(cCapacity), PoolAlloc<ULONG>(cEntries), PoolAlloc<ULONG>(cEntries),
                      cCapacity, cRow};
    if (!grown.pjInUse || !grown.pulChunks || !grown.pulMappings) {
        FreeTable(grown);
        return false;
    }
    // The arrays are copied flat, so cRow must be the old table's whenever there is one. With rows
    // of 8, slot 3 starts at entry 24 both before and after the growth.
    if (table.pjInUse) {
        std::memcpy(grown.pjInUse, table.pjInUse, table.cCapacity);
        std::memcpy(grown.pulChunks, table.pulChunks, table.cCapacity * cRow * sizeof(ULONG));
        std::memcpy(grown.pulMappings, table.pulMappings, table.cCapacity * cRow * sizeof(ULONG));
        FreeTable(table);
    }
    table = grown;
    return true;
}

// From the slot after the last one handed out to the end, then from the start.
ULONG FindFreeSlot(const ClientTable& table, ULONG iHint) {
    // With a hint of 5 and 16 slots this tries 6 to 15, then 1 to 4. The hint can outlive a larger
    // table, so the second loop checks the capacity too.
    for (ULONG iSlot = iHint + 1; iSlot < table.cCapacity; ++iSlot) {
        if (!table.pjInUse[iSlot]) return iSlot;
    }
    for (ULONG iSlot = kFirstSlot; iSlot < iHint && iSlot < table.cCapacity; ++iSlot) {
        if (!table.pjInUse[iSlot]) return iSlot;
    }
    return 0;
}

}  // namespace

CommandStream* ClientStream(const PDEV& pdev) {
    if (pdev.ptlDeviceOrigin.x != 0 || pdev.ptlDeviceOrigin.y != 0) return nullptr;
    return pdev.pAdapterShared->pOpenGLStream;
}

ClientTable* Clients() {
    return g_clients.bTable ? &g_clients.table : nullptr;
}

bool IsSlotInUse(ULONG iSlot) {
    const ClientTable* pTable = Clients();
    return pTable && iSlot != 0 && iSlot < pTable->cCapacity && pTable->pjInUse[iSlot];
}

// The pointers lead into the shared arrays, so they go stale when TakeSlot grows the table or the
// stream is released.
ClientRow RowOf(ULONG ulIdentifier) {
    const ULONG iSlot = SlotOf(ulIdentifier);
    if (!IsSlotInUse(iSlot)) return {};
    const ClientTable& table = g_clients.table;
    return {table.pulChunks + iSlot * table.cRow, table.pulMappings + iSlot * table.cRow, table.cRow};
}

ULONG TakeSlot(ULONG cRow) {
    ClientTable& table = g_clients.table;
    if (!g_clients.bTable) {
        if (!ResizeTable(table, kSlotStep, cRow)) return 0;
        g_clients.bTable = true;
    }
    ULONG iSlot = FindFreeSlot(table, g_clients.iHint);
    // The new slots are zero, so the first of them is free: a full table of 16 grows to 32 and
    // hands out slot 16. If the growth fails, the old table and its clients stay as they were.
    if (iSlot == 0) {
        const ULONG cOld = table.cCapacity;
        if (cOld > ~0u - kSlotStep || !ResizeTable(table, cOld + kSlotStep, table.cRow)) return 0;
        iSlot = cOld;
    }
    g_clients.iHint = iSlot;
    table.pjInUse[iSlot] = TRUE;
    return iSlot;
}

void FreeSlot(ULONG iSlot) {
    if (!IsSlotInUse(iSlot)) return;
    ClientTable& table = g_clients.table;
    table.pjInUse[iSlot] = FALSE;
    // A row left filled would pass this client's mappings on to the next holder of the slot.
    std::fill_n(table.pulChunks + iSlot * table.cRow, table.cRow, 0);
    std::fill_n(table.pulMappings + iSlot * table.cRow, table.cRow, 0);
}

ULONG& LastStateBuffer() {
    return g_clients.ulLastStateBuffer;
}

ULONG& UnslottedOpens() {
    return g_clients.cUnslottedOpens;
}

void ReleaseUnusedClientStream(PDEV& pdev) {
    AdapterShared& shared = *pdev.pAdapterShared;
    CommandStream* const pStream = shared.pOpenGLStream;
    if (!pStream || pStream->cOpens > 0) return;
    DestroyCommandStream(pStream, pdev.hDriver);
    shared.pOpenGLStream = nullptr;
    FreeTable(g_clients.table);
    g_clients.bTable = false;
    g_clients.cUnslottedOpens = 0;
    g_clients.ulLastStateBuffer = 0;
}

void CloseClientStream(PDEV& pdev) {
    if (CommandStream* const pStream = pdev.pAdapterShared->pOpenGLStream) {
        // Close has to come first, because the release below decides by the cOpens that is left.
        pStream->ops.Close(*pStream, pdev.hDriver);
    }
    ReleaseUnusedClientStream(pdev);
}

void FreeOpenGlClients() {
    FreeTable(g_clients.table);
    g_clients = {};
    ForgetLockedBuffers();
}
