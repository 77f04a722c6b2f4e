// The allocators of the private formats ZLM1, ZLM4 and ZLM5.

#include <algorithm>
#include <bit>

#include "core/command_stream.h"
#include "core/mp_call.h"
#include "core/pdev.h"
#include "core/pool.h"
#include "directdraw/allocators.h"
#include "directdraw/mip_offset.h"
#include "directdraw/surface_memory.h"

namespace {

// What a ZLM1 surface's fpVidMem points to, and what its client gets from Lock.
struct Zlm1Descriptor {
    ULONG aulReserved[5];
    ULONG cjSize;
    ULONG ulReserved;
    ULONG ulFrameBufferOffset;
};
ASSERT_SIZE(Zlm1Descriptor, 32);

constexpr ULONG kZlm4PixelBytes = 2;
constexpr ULONG kZlm4SparePages = 3;

class Zlm5Layout {
public:
    static constexpr ULONG kPixelBytes = 4;
    static constexpr ULONG kFirstPackedLevel = 3;

    // A client that needs another height than the runtime allows passes it in the high half of the pitch.
    Zlm5Layout(SurfaceList levels, const DDSURFACEDESC& desc)
        : cLevels_{levels.size()},
          cWidth_{levels[0]->lpGbl->wWidth},
          cRows_{desc.dwLinearSize >> 16 ? desc.dwLinearSize >> 16 : levels[0]->lpGbl->wHeight} {
        while (cWidth_ >> cHalvings_ > kPitchStep) cHalvings_++;
    }

    bool IsValid() const { return cLevels_ <= cHalvings_ + 1; }

    // The chip has an address register for each of five levels; of a longer chain, the last ones share a
    // block.
    bool IsPacked(ULONG iLevel) const { return cLevels_ > kLevelRegisters && iLevel >= kFirstPackedLevel; }

    ULONG Rows(ULONG iLevel) const { return std::max<ULONG>(cRows_ >> iLevel, 1); }

    ULONG Pitch(ULONG iLevel) const {
        const ULONG iRounded = IsPacked(iLevel) ? kFirstPackedLevel : iLevel;
        return AlignUp(cWidth_ >> iRounded, kPitchStep) * kPixelBytes >> (iLevel - iRounded);
    }

    // The place of the first packed level: a power of two. Each later level has a quarter of the one before.
    ULONG PackedUnit() const {
        const ULONG iSizing = cHalvings_ - 1;
        const ULONG cjSizing = std::max(kSmallestPlace, (cWidth_ >> iSizing) * Rows(iSizing) * kPixelBytes);
        ULONG cjUnit = std::bit_ceil(cjSizing) << PlaceShift(iSizing);
        for (ULONG i = kFirstPackedLevel; i < cLevels_; i++) {
            cjUnit = std::max(cjUnit, std::bit_ceil(Pitch(i) * Rows(i)) << PlaceShift(i));
        }
        return cjUnit;
    }

    ULONG PackedOffset(ULONG iLevel) const {
        return MipLevelOffset(PackedUnit(), iLevel - kFirstPackedLevel);
    }

    // Of a level that has a block.
    ULONGLONG BlockBytes(ULONG iLevel) const {
        return IsPacked(iLevel) ? PackedOffset(std::max(cLevels_, cHalvings_))
                                : ULONGLONG{Pitch(iLevel)} * Rows(iLevel);
    }

private:
    static constexpr ULONG kLevelRegisters = 5;
    static constexpr ULONG kSmallestPlace = 1024;

    static constexpr ULONG PlaceShift(ULONG iLevel) { return 2 * (iLevel - kFirstPackedLevel); }

    ULONG cLevels_;
    ULONG cWidth_;
    ULONG cRows_;
    ULONG cHalvings_ = 0;  // that bring the width down to one step of pitch
};

DdSurfaceRecord* CommitZlm5Level(PDEV& pdev, SurfaceList levels, ULONG iLevel, const Zlm5Layout& layout,
                                 FLONG flPlace) {
    DD_SURFACE_LOCAL& level = *levels[iLevel];
    level.lpGbl->ddpfSurface.dwRGBBitCount = Zlm5Layout::kPixelBytes * 8;
    if (layout.IsPacked(iLevel) && iLevel != Zlm5Layout::kFirstPackedLevel) {
        return CommitChainLevel(pdev, level, *RecordOf(levels[Zlm5Layout::kFirstPackedLevel]),
                                layout.PackedOffset(iLevel), layout.Pitch(iLevel));
    }

    DdSurfaceRecord* const pRecord = CommitSurface(
        pdev, level, {layout.Pitch(iLevel), layout.BlockBytes(iLevel), kVideoAlignment, flPlace});
    if (pRecord && layout.IsPacked(iLevel) && !StartChain(*pRecord, layout.PackedUnit(), 0)) return nullptr;
    return pRecord;
}

bool PlaceZlm5Chain(PDEV& pdev, SurfaceList levels, const Zlm5Layout& layout, FLONG flPlace) {
    for (ULONG i = 0; i < levels.size(); i++) {
        DdSurfaceRecord* const pRecord = CommitZlm5Level(pdev, levels, i, layout, flPlace);
        if (!pRecord) return false;
        pRecord->pLevelHeight = PoolAlloc<LevelExtent>();
        if (!pRecord->pLevelHeight) return false;
        *pRecord->pLevelHeight = {layout.Rows(i), pRecord->bNonLocal};
    }
    return true;
}

}  // namespace

bool AllocZlm1Surface(PDEV& pdev, DD_SURFACE_LOCAL& surface) {
    const DD_SURFACE_GLOBAL& global = *surface.lpGbl;
    const SurfacePlan plan =
        PlanRows(global.wWidth * pdev.mode.cjPixel, global.wHeight, kVideoAlignment, vidmem::kLocal);
    const DdSurfaceRecord* const pRecord = AttachMemory(pdev, surface, plan);
    auto* const pDescriptor = pRecord ? PoolAlloc<Zlm1Descriptor>() : nullptr;
    if (!pDescriptor) return false;

    pDescriptor->cjSize = plan.cjSize;
    pDescriptor->ulFrameBufferOffset = pRecord->pAllocation->ulChipAddr;
    PublishSurface(pdev, surface, false, reinterpret_cast<FLATPTR>(pDescriptor), plan.cjPitch);
    return true;
}

// The descriptor is cleared first, for a client that still holds its address.
bool FreeZlm1Surface(PDEV& pdev, DD_SURFACE_LOCAL& surface) {
    auto* pDescriptor = reinterpret_cast<Zlm1Descriptor*>(surface.lpGbl->fpVidMem);
    if (pDescriptor) *pDescriptor = {};
    PoolFree(pDescriptor);
    ReleaseSurfaceRecord(pdev, surface);
    return true;
}

bool AllocZlm4Surface(PDEV& pdev, DD_SURFACE_LOCAL& surface) {
    DdSurfaceRecord* const pRecord = AttachRecord(surface);
    if (!pRecord) return false;
    PageList* const pPages = pRecord->pPageList = PoolAlloc<PageList>();
    if (!pPages) return false;

    const ULONG cjPitch = surface.lpGbl->wWidth * kZlm4PixelBytes;
    pPages->cEntries = cjPitch * surface.lpGbl->wHeight / kPageSize + kZlm4SparePages;
    pPages->pEntries = PoolAlloc<ULONG>(pPages->cEntries);
    LockedPages request{nullptr, pPages->pEntries, pPages->cEntries};
    if (!pPages->pEntries || !MpCall<ioctl::AllocLockedPages>(pdev.hDriver, request, request)) return false;

    pPages->pvAddress = request.pvBuffer;
    pdev.directDraw.zlm4Pages.InsertBefore(nullptr, *pPages);
    PublishSurface(pdev, surface, false, reinterpret_cast<FLATPTR>(pPages->pvAddress), cjPitch);
    return true;
}

void UnlockZlm4Pages(PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    PageList* const pPages = RecordOf(&surface)->pPageList;
    if (!pPages || !pPages->pvAddress) return;
    pdev.directDraw.zlm4Pages.Remove(*pPages);

    // No stamp tells of a copy into the pages.
    if (CommandStream* const pStream = pdev.pAdapterShared->pDirectDrawStream) StreamWaitIdle(*pStream);
    MpCall<ioctl::FreeLockedPages>(pdev.hDriver, pPages->pvAddress);
}

// All the levels lie in one kind of memory.
bool AllocZlm5Chain(PDEV& pdev, SurfaceList levels, const DDSURFACEDESC& desc) {
    levels[0]->lpGbl->ddpfSurface.dwFlags |= DDPF_ALPHAPIXELS;
    const Zlm5Layout layout{levels, desc};
    if (!layout.IsValid()) return false;

    const FLONG flAsked = PlacementAskedBy(*levels[0]);
    if (flAsked != vidmem::kAnywhere) return PlaceZlm5Chain(pdev, levels, layout, flAsked);
    if (PlaceZlm5Chain(pdev, levels, layout, vidmem::kLocal)) return true;

    for (DD_SURFACE_LOCAL* const pLevel : levels) ReleaseSurfaceRecord(pdev, *pLevel);
    return PlaceZlm5Chain(pdev, levels, layout, vidmem::kNonLocal);
}
