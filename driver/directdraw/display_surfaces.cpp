// The allocators of the primary, of flipping surfaces, of depth buffers and of plain offscreen surfaces.

#include <algorithm>

#include "core/pdev.h"
#include "core/rect.h"
#include "directdraw/allocators.h"
#include "directdraw/fill_copy.h"
#include "directdraw/surface_memory.h"
#include "directdraw/tv_out.h"
#include "display_config/mirror_hooks.h"

namespace {

constexpr ULONG kFlipAlignment24 = 192;  // a whole number of pixels too
constexpr ULONG kDepthBufferAlignment = 512;

constexpr ULONG kTvPitchStep = 64;  // pixels
constexpr SIZEL kTvSizes[] = {{720, 480}, {720, 576}};

void ClearRows(PDEV& pdev, DdSurfaceRecord& record, LONG cRows) {
    FillSurfaceRect(record, RectAt({}, {record.lPitchPixels, cRows}), 0, pdev.mode.ulPlaneMask);
}

void NoteAgpOffset(PDEV& pdev, const VidMemAllocation& memory) {
    NonLocalHeap& agp = pdev.directDraw.agp;
    if (memory.bNonLocal) agp.ulLastOffset = memory.ulChipAddr - agp.fpGARTDev;
}

// The CRTC scans a whole frame out of the block, so the image needs its border around it there too.
bool FlipsWholeFrames(const PDEV& pdev) {
    return pdev.mode.bHeadMaskHigh && !pdev.directDraw.frame.bCopyFlip;
}

// The frame is moved up so that the image, not the frame, starts on the alignment.
ULONG ImageOffsetInBlock(const PDEV& pdev, ULONG cjAlignment) {
    if (!FlipsWholeFrames(pdev)) return 0;
    const ULONG cjBorder = pdev.mode.cjPrimaryOffset - pdev.mode.cjFrameBase;
    return cjBorder + cjAlignment - cjBorder % cjAlignment;
}

bool FitsFlipBlock(const DD_SURFACE_GLOBAL& surface, const SurfacePlan& plan, ULONG ulImageOffset) {
    return ULONGLONG{surface.wWidth} * surface.ddpfSurface.dwRGBBitCount <= ULONGLONG{plan.cjPitch} * 8 &&
           ulImageOffset + ULONGLONG{plan.cjPitch} * surface.wHeight <= plan.cjSize;
}

void ClearFlipBlock(PDEV& pdev, DdSurfaceRecord& record, ULONG ulImageOffset, ULONG cLines) {
    record.ulChipAddr -= ulImageOffset;
    ClearRows(pdev, record, cLines);
    record.ulChipAddr += ulImageOffset;
}

bool AllocFramedPrimary(PDEV& pdev, DD_SURFACE_LOCAL& surface) {
    bool& bCopyFlip = pdev.directDraw.frame.bCopyFlip;
    bCopyFlip = true;
    if (!AllocFlipSurface(pdev, surface)) bCopyFlip = false;
    return bCopyFlip;
}

ULONG PlainPitchStep(const PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    const bool bForTv = HasCaps(surface, DDSCAPS_OVERLAY) && IsTvVideoSupported(pdev.options) &&
                        std::ranges::count(kTvSizes, SizeOf(*surface.lpGbl)) != 0;
    return bForTv ? kTvPitchStep : kPitchStep;
}

}  // namespace

bool AllocPrimarySurface(PDEV& pdev, DD_SURFACE_LOCAL& surface) {
    if (pdev.directDraw.frame.bFramedPrimary && pdev.directDraw.bExclusive) {
        return AllocFramedPrimary(pdev, surface);
    }

    DdSurfaceRecord* const pRecord = AttachRecord(surface);
    if (!pRecord) return false;
    pRecord->pAllocation = NewScreenVideoMemoryRecord(pdev);
    if (!pRecord->pAllocation) return false;

    pRecord->bPrimary = true;
    PublishSurface(pdev, surface, false, pdev.mode.cjPrimaryOffset, pdev.mode.lStride);
    InitSurfaceRecordFromFormat(pdev, *pRecord, surface);
    return true;
}

// After flips the primary may have any of its chain's memory, which is spared only when it is the screen's.
void FreePrimarySurface(PDEV& pdev, DD_SURFACE_LOCAL& surface) {
    if (pdev.directDraw.frame.bCopyFlip) return ReleaseFramedPrimary(pdev, surface);
    ReleaseSurfaceRecord(pdev, surface);
}

// The frame shows the screen's memory again, whose border no stretched copy has painted.
void ReleaseFramedPrimary(PDEV& pdev, DD_SURFACE_LOCAL& surface) {
    ReleaseSurfaceRecord(pdev, surface);
    pdev.directDraw.frame.bCopyFlip = false;
    ClearFrameBorders(pdev);
}

// The block has the screen's size whatever the surface's, since the CRTC reads all of it.
bool AllocFlipSurface(PDEV& pdev, DD_SURFACE_LOCAL& surface) {
    const DisplayMode& mode = pdev.mode;
    const SIZEL sizl = SizeOf(*surface.lpGbl);
    if (sizl.cx != mode.sizlScreen.cx && sizl.cy != mode.sizlScreen.cy) return false;

    const ULONG cPitch =
        AlignUp(pdev.directDraw.frame.bCopyFlip ? sizl.cx : mode.sizlVideoMemory.cx, kPitchStep);
    const ULONG cLines = mode.cFrameLines + (FlipsWholeFrames(pdev) ? 1 : 0);
    const ULONG cjAlignment = mode.bPacked24 ? kFlipAlignment24 : AlignmentForDepth(mode.cBitsPerPixel);
    const SurfacePlan plan = PlanRows(cPitch * mode.cjPixel, cLines, cjAlignment, vidmem::kLocal);
    const ULONG ulImageOffset = ImageOffsetInBlock(pdev, cjAlignment);
    if (!FitsFlipBlock(*surface.lpGbl, plan, ulImageOffset)) return false;

    DdSurfaceRecord* const pRecord = AttachMemory(pdev, surface, plan);
    if (!pRecord) return false;
    surface.lpGbl->dwBlockSizeY = 0;
    PlaceSurface(pdev, surface, *pRecord->pAllocation, ulImageOffset, plan.cjPitch);
    MirrorSetFlipSource(pdev, surface, cPitch);
    ClearFlipBlock(pdev, *pRecord, ulImageOffset, cLines);
    return true;
}

// An exclusive client's buffer goes to the top of the heap, out of the way of its colour buffers.
bool AllocZBuffer(PDEV& pdev, DD_SURFACE_LOCAL& surface) {
    DD_SURFACE_GLOBAL& global = *surface.lpGbl;
    if (pdev.options.bForceZ32) {
        global.ddpfSurface.dwZBufferBitDepth = 32;
        global.ddpfSurface.dwZBitMask = ~0u;
    }

    const bool bExclusive = pdev.directDraw.bExclusive;
    const ULONG cPitch = bExclusive && SizeOf(global) == pdev.mode.sizlScreen
                             ? pdev.mode.sizlVideoMemory.cx
                             : AlignUp(global.wWidth, kPitchStep);
    const FLONG flPlace = PlacementAskedBy(surface) | (bExclusive ? vidmem::kTopDown : 0);
    const ULONG cjPitch = cPitch * BytesPerPixel(global.ddpfSurface.dwZBufferBitDepth);
    DdSurfaceRecord* const pRecord =
        CommitSurface(pdev, surface, PlanRows(cjPitch, global.wHeight, kDepthBufferAlignment, flPlace));
    if (!pRecord) return false;

    NoteAgpOffset(pdev, *pRecord->pAllocation);
    ClearRows(pdev, *pRecord, global.wHeight);
    return true;
}

bool AllocPlainSurface(PDEV& pdev, DD_SURFACE_LOCAL& surface) {
    const std::optional<FLONG> flPlace = PlacementFor(pdev, surface);
    if (!flPlace) return false;

    const DD_SURFACE_GLOBAL& global = *surface.lpGbl;
    const ULONG cBits = global.ddpfSurface.dwRGBBitCount;
    const bool bOwnDepth = HasOwnFormat(surface) && global.ddpfSurface.dwFlags & DDPF_RGB;
    const ULONG cjPitch = AlignUp(global.wWidth, PlainPitchStep(pdev, surface)) * cBits / 8;
    const ULONG cjAlignment = AlignmentForDepth(bOwnDepth ? cBits : pdev.mode.cBitsPerPixel);
    const DdSurfaceRecord* const pRecord =
        CommitSurface(pdev, surface, PlanRows(cjPitch, global.wHeight, cjAlignment, *flPlace));
    if (pRecord) NoteAgpOffset(pdev, *pRecord->pAllocation);
    return pRecord != nullptr;
}
