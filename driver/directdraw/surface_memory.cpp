/*
 * Gives a surface its record and memory, tells the runtime where it lies, and takes everything
 * back. CommitSurface carries out a plan: AttachMemory hangs the record on the surface and
 * allocates, then PlaceSurface publishes the address and fills in the record. In a chain,
 * StartChain must succeed on the first level before CommitChainLevel adds others, which lie inside
 * the first level's allocation and share its ChainInfo. ReleaseSurfaceRecord undoes either kind.
 */
#include "directdraw/surface_memory.h"

#include <limits>

#include "core/pdev.h"
#include "core/pool.h"
#include "d3d/alternate_copy.h"

FLONG PlacementAskedBy(const DD_SURFACE_LOCAL& surface) {
    if (HasCaps(surface, DDSCAPS_NONLOCALVIDMEM)) return vidmem::kNonLocal;
    return HasCaps(surface, DDSCAPS_LOCALVIDMEM) ? vidmem::kLocal : vidmem::kAnywhere;
}

std::optional<FLONG> PlacementFor(const PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    const bool bForceAgp = pdev.d3d.pBlock->settings.bForceAgp;
    // A forced AGP placement refuses a surface that insists on local memory, whereas a bump format
    // below simply overrides that wish.
    if (bForceAgp && HasCaps(surface, DDSCAPS_LOCALVIDMEM)) return {};
    if (bForceAgp || IsBumpFormat(surface.lpGbl->ddpfSurface)) return vidmem::kNonLocal;
    return PlacementAskedBy(surface);
}

DdSurfaceRecord* AttachRecord(DD_SURFACE_LOCAL& surface) {
    auto* const pRecord = PoolAlloc<DdSurfaceRecord>();
    surface.lpGbl->dwReserved1 = reinterpret_cast<ULONG_PTR>(pRecord);
    return pRecord;
}

DdSurfaceRecord* AttachMemory(PDEV& pdev, DD_SURFACE_LOCAL& surface, const SurfacePlan& plan) {
    // The size is computed in 64 bits but allocated in 32: a pitch of 65536 with 65536 rows would
    // be cut to 0.
    if (plan.cjSize > std::numeric_limits<ULONG>::max()) return nullptr;
    DdSurfaceRecord* const pRecord = AttachRecord(surface);
    if (!pRecord) return nullptr;

    pRecord->pAllocation = AllocateVideoMemory(pdev, plan.cjSize, plan.cjAlignment, plan.flPlace);
    if (pRecord->pAllocation) return pRecord;
    // This also clears the surface's pointer to the record, so nothing refers to the freed block.
    ReleaseSurfaceRecord(pdev, surface);
    return nullptr;
}

void PublishSurface(PDEV& pdev, DD_SURFACE_LOCAL& surface, bool bNonLocal, FLATPTR fpVidMem, ULONG cjPitch) {
    DD_SURFACE_GLOBAL& global = *surface.lpGbl;
    const NonLocalHeap& agp = pdev.directDraw.agp;
    global.fpVidMem = fpVidMem;
    global.lPitch = cjPitch;
    global.lpVidMemHeap = bNonLocal ? &agp.pHeapList[agp.iHeap] : nullptr;
    if (bNonLocal) global.fpHeapOffset = fpVidMem;

    // Both bits are cleared first so that exactly one remains, whatever the client asked for.
    surface.ddsCaps.dwCaps &= ~(DDSCAPS_LOCALVIDMEM | DDSCAPS_NONLOCALVIDMEM);
    surface.ddsCaps.dwCaps |= bNonLocal ? DDSCAPS_NONLOCALVIDMEM : DDSCAPS_LOCALVIDMEM;
}

void PlaceSurface(PDEV& pdev, DD_SURFACE_LOCAL& surface, const VidMemAllocation& memory, ULONG ulOffset,
                  ULONG cjPitch) {
    // Publishing comes first, because the record is filled in below from the capabilities, address
    // and pitch that it leaves in the surface.
    PublishSurface(pdev, surface, memory.bNonLocal, VidMemAddress(memory) + ulOffset, cjPitch);
    DdSurfaceRecord& record = *RecordOf(&surface);
    // This value stands for non-local memory; for local memory the initialisation below replaces
    // it with an address in the frame buffer.
    record.pvCpu = memory.pjCpu + ulOffset;
    InitSurfaceRecordFromFormat(pdev, record, surface);
}

DdSurfaceRecord* CommitSurface(PDEV& pdev, DD_SURFACE_LOCAL& surface, const SurfacePlan& plan) {
    DdSurfaceRecord* const pRecord = AttachMemory(pdev, surface, plan);
    if (pRecord) PlaceSurface(pdev, surface, *pRecord->pAllocation, 0, plan.cjPitch);
    return pRecord;
}

bool StartChain(DdSurfaceRecord& first, ULONG cjLevel0, ULONG cTotalPixels) {
    first.pChainInfo = PoolAlloc<ChainInfo>();
    // The count starts at 1 for the first level itself. On failure that level keeps its record and
    // memory, for the caller to release.
    if (first.pChainInfo) *first.pChainInfo = {1, cjLevel0, cTotalPixels, first.ulFenceStamp};
    return first.pChainInfo != nullptr;
}

DdSurfaceRecord* CommitChainLevel(PDEV& pdev, DD_SURFACE_LOCAL& level, const DdSurfaceRecord& first,
                                  ULONG ulOffset, ULONG cjPitch) {
    DdSurfaceRecord* const pRecord = AttachRecord(level);
    if (!pRecord) return nullptr;
    // The level takes a share in the chain but not pAllocation, so the memory still belongs to the
    // first level alone. The palette copy is taken as it is now, so the first level must have it
    // before others join.
    pRecord->pChainInfo = first.pChainInfo;
    pRecord->pChainInfo->dwRefCount++;
    pRecord->pPaletteCopy = first.pPaletteCopy;
    PlaceSurface(pdev, level, *first.pAllocation, ulOffset, cjPitch);
    return pRecord;
}

void ReleaseSurfaceRecord(PDEV& pdev, DD_SURFACE_LOCAL& surface) {
    if (DdSurfaceRecord* pRecord = RecordOf(&surface)) {
        // A chain's 16-bit copy goes with whichever level is destroyed first.
        if (pRecord->pPaletteCopy) FreeVideoMemory(pdev, pRecord->pPaletteCopy->pAllocation);
        if (pRecord->pAlternateCopy) FreeAlternateCopy(pdev, *pRecord->pAlternateCopy);
        // This frees the blocks that describe the two copies, so the copies' memory had to be
        // given back beforehand.
        FreeSurfaceRecordBlocks(*pRecord);
        FreeVideoMemory(pdev, pRecord->pAllocation);
        PoolFree(pRecord);
    }
    surface.lpGbl->fpVidMem = 0;
    surface.lpGbl->dwReserved1 = 0;
}
