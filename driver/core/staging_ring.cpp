/*
 * Creates, shares and hands out the staging memory of a board. The heads count their references to
 * a ring; the first one allocates it and the last one frees it. AllocStagingSpace cuts pieces from
 * the ring in turn, stamps each with a new fence, and waits for the fences of the nodes that it
 * overwrites.
 */
#include "core/staging_ring.h"

#include <algorithm>
#include <utility>

#include "chip/draw_control.h"
#include "core/align.h"
#include "core/fence.h"
#include "core/mp_memory.h"
#include "core/pdev.h"

namespace {

constexpr ULONG kLoadRingPages = 256;
constexpr ULONG kReadRingPages = 64;
constexpr ULONG kFewestRingPages = 16;

// A node takes this much ahead of its data, which keeps the data aligned as a source origin must be.
constexpr ULONG kNodeAlignment = 64;

StagingNode* NodeAt(BYTE* pj) {
    return reinterpret_cast<StagingNode*>(pj);
}

void LayOutRing(const PDEV& pdev, StagingRing& ring, ChipMemory memory, ULONG cjSize, bool bAgp) {
    const bool bMarkAgp = bAgp && !(pdev.pInfo->flCaps & info_caps::kStagingWithoutAgpBit);
    ring.cjSize = cjSize;
    // The largest piece still needs one node header ahead of it.
    ring.cjUsable = cjSize - kNodeAlignment;
    ring.ulChipAddress = memory.ulBusAddress | origin::kBusMemory | (bMarkAgp ? origin::kAgpMemory : 0);
    ring.pjStart = static_cast<BYTE*>(memory.pv);
    ring.pjEnd = ring.pjStart + cjSize;
    ring.pCurrent = NodeAt(ring.pjStart);
    ring.bAgp = bAgp;
    *ring.pCurrent = {NodeAt(ring.pjEnd), kStampIdle};
}

ChipMemoryKind MemoryKind(bool bAgp) {
    return bAgp ? ChipMemoryKind::Agp : ChipMemoryKind::Pci;
}

bool CreateRing(const PDEV& pdev, StagingRing& ring, ULONG cMostPages, ULONG cFewestPages, bool bAgp) {
    if (!CanRunBusMaster(pdev.options)) return false;

    // Settles for less when memory is short: the load ring tries 256, 128, 64, 32 and then 16
    // pages.
    for (ULONG cPages = cMostPages; cPages >= cFewestPages; cPages /= 2) {
        if (const ChipMemory memory = MpAllocChipMemory(pdev.hDriver, MemoryKind(bAgp), cPages)) {
            LayOutRing(pdev, ring, memory, cPages * kPageSize, bAgp);
            return true;
        }
    }
    return false;
}

// A ring that the chip writes into has to be PCI memory on boards where it cannot write to AGP memory.
bool AcquireStagingRing(const PDEV& pdev, StagingRing& ring, ULONG cMostPages, ULONG cFewestPages,
                        bool bForcePci) {
    const bool bAgp = pdev.bAgp && !bForcePci;
    // A failed attempt leaves the size at 0 and takes no reference, so the next head to ask tries
    // again.
    if (ring.cjSize == 0 && !CreateRing(pdev, ring, cMostPages, cFewestPages, bAgp)) return false;
    ++ring.cReferences;
    return true;
}

void ReleaseStagingRing(const PDEV& pdev, StagingRing& ring) {
    if (--ring.cReferences != 0) return;
    // The ring's own flag tells the kind of memory, since another head may have created it.
    MpFreeChipMemory(pdev.hDriver, MemoryKind(ring.bAgp), ring.pjStart);
    ring = {};
}

}  // namespace

// With a single ring, pRead points to it but bReadAcquired stays false, so that releasing does not
// drop the same reference twice.
void AcquireStagingRings(PDEV& pdev) {
    auto& [firstRing, secondRing] = pdev.pAdapterShared->aStagingRings;
    const bool bOwnReadRing = pdev.flChipset & chipset::kNoAgpWrites;
    pdev.staging = {
        .pLoad = &firstRing,
        .pRead = bOwnReadRing ? &secondRing : &firstRing,
        .bLoadAcquired = AcquireStagingRing(pdev, firstRing, kLoadRingPages, kFewestRingPages, false),
        .bReadAcquired =
            bOwnReadRing && AcquireStagingRing(pdev, secondRing, kReadRingPages, kFewestRingPages, true),
    };
}

void ReleaseStagingRings(PDEV& pdev) {
    // The view is cleared first, so a second release finds both flags false and does nothing.
    const StagingRings rings = std::exchange(pdev.staging, {});
    if (rings.bLoadAcquired) ReleaseStagingRing(pdev, *rings.pLoad);
    if (rings.bReadAcquired) ReleaseStagingRing(pdev, *rings.pRead);
}

StagingPiece AllocStagingSpace(PDEV& pdev, StagingRing& ring, ULONG cj) {
    // A request of 100 bytes takes 64 + 128 = 192.
    const ULONG cjNeeded = kNodeAlignment + AlignUp(cj, kNodeAlignment);
    BYTE* pjStart = reinterpret_cast<BYTE*>(ring.pCurrent);
    // An exact fit also goes back to the start. A piece of the full usable size ends at pjEnd, and
    // the next call then finds 0 bytes left and wraps.
    if (cjNeeded >= static_cast<ULONG>(ring.pjEnd - pjStart)) pjStart = ring.pjStart;
    StagingNode* const pEnd = NodeAt(pjStart + cjNeeded);

    // This comes before the stamps are read, since a restart of the counter clears them.
    const ULONG ulFence = AdvanceFence(pdev);

    ULONG ulLatestStamp = kStampIdle;
    StagingNode* pBeyond = NodeAt(pjStart);
    // Collects the latest fence among the nodes that the piece touches, and ends at the first node
    // boundary at or behind its end.
    for (; pBeyond < pEnd; pBeyond = pBeyond->pNext)
        ulLatestStamp = std::max(ulLatestStamp, pBeyond->ulStamp);
    WaitForFence(*pdev.pAdapterShared, ulLatestStamp);

    *NodeAt(pjStart) = {pEnd, ulFence};
    // What is left of the last overwritten node becomes an idle node, so the chain stays without
    // gaps. When the boundaries meet, a write would wipe the stamp of a live node, or land behind
    // the ring.
    if (pEnd != pBeyond) *pEnd = {pBeyond, kStampIdle};

    ring.pCurrent = pEnd;
    ring.ulLastFence = ulFence;
    ring.pjLastData = pjStart + kNodeAlignment;
    ring.ulLastChipAddress = ring.ulChipAddress + (ring.pjLastData - ring.pjStart);
    return {ring.pjLastData, ring.ulLastChipAddress, ulFence};
}

void ClearCacheStamps(StagingRing& ring) {
    // A released ring has null for both ends, so the loop does not run.
    for (StagingNode* pNode = NodeAt(ring.pjStart); pNode != NodeAt(ring.pjEnd); pNode = pNode->pNext) {
        pNode->ulStamp = kStampIdle;
    }
}
