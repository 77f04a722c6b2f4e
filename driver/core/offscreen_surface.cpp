#include "core/offscreen_surface.h"

#include <cstring>

#include "chip/draw_control.h"
#include "core/align.h"
#include "core/destination.h"
#include "core/engine_owner.h"
#include "core/rect.h"

namespace {

constexpr ULONG kPitchAlignment = 32;  // pixels

struct DepthRules {
    ULONG cjAlignment;
    // Linear addressing needs the pitch, and on most paths the start, to be a multiple of so many pixels.
    ULONG cLinearStep;
    ULONG cWideLinearStep;
};

// By bytes per pixel, from one.
constexpr DepthRules kDepthRules[] = {{64, 64, 128}, {256, 32, 64}, {192, 64, 128}, {256, 32, 32}};

constexpr ULONG kLinearOriginAlignment = 64;  // bytes, where the start is not counted in pixels

const DepthRules& RulesFor(const DisplayMode& mode) {
    return kDepthRules[mode.cjPixel - 1];
}

struct LinearUse {
    bool bDestination;
    bool bSource;
};

LinearUse AllowedLinearUse(const PDEV& pdev, const OffscreenSurface& surface) {
    const DisplayMode& mode = pdev.mode;
    if (surface.pBlock->pHeap != &pdev.offscreen.videoHeap || !mode.bLinearDestinations) return {};

    const DepthRules& rules = RulesFor(mode);
    if (pdev.flEnginePath & engine_path::kNewerBusMaster) {
        return {surface.cPitch % rules.cLinearStep == 0 && surface.ulOrigin % kLinearOriginAlignment == 0,
                false};
    }
    const ULONG cStep = mode.bWideAlignment ? rules.cWideLinearStep : rules.cLinearStep;
    const bool bAligned = surface.cPitch % cStep == 0 && surface.ulPixelOffset % cStep == 0;
    return {bAligned, bAligned && mode.bLinearSources};
}

constexpr ULONG ControlMask(bool bLinear) {
    return bLinear ? ~0u : ~draw::kLinearWrite;
}

void WaitForSurfaceIdle(PDEV& pdev, const OffscreenSurface& surface) {
    if (surface.pBlock->ulStamp != kStampIdle) WaitForBlockIdle(pdev, *surface.pBlock);
}

}  // namespace

void DescribeOffscreenSurface(OffscreenSurface& surface, HeapBlock& block, ULONG cPitch, ULONG cLines,
                              ULONG ulOffsetInBlock) {
    const OffscreenHeap& heap = *block.pHeap;
    const DisplayMode& mode = heap.ppdev->mode;
    const ULONG ulOffset = block.ulAlignedOffset + ulOffsetInBlock;

    surface.pBlock = &block;
    surface.cPitch = cPitch;
    surface.cLines = cLines;
    surface.lStride = cPitch * mode.cjPixel;
    surface.pjBits = heap.pjBase + ulOffset;

    surface.ulOrigin = heap.ulChipBase + ulOffset;
    surface.ulPixelFormat = mode.ulPixelFormat;
    surface.ulPixelOffset = ulOffset / mode.cjPixel;
    surface.ulPixelOrigin = heap.ulPixelBase + surface.ulPixelOffset;
    surface.ptlInHeap.x = surface.ulPixelOffset % mode.sizlVideoMemory.cx;
    surface.ptlInHeap.y = surface.ulPixelOffset / mode.sizlVideoMemory.cx;

    const LinearUse linear = AllowedLinearUse(*heap.ppdev, surface);
    surface.ulDestinationMask = ControlMask(linear.bDestination);
    surface.ulSourceMask = ControlMask(linear.bSource);
}

OffscreenSurface* AllocOffscreenSurface(OffscreenHeap& heap, SIZEL sizl, ULONG cjAlignment,
                                        FLONG flPlacement) {
    PDEV& pdev = *heap.ppdev;
    if (sizl.cx < 0 || sizl.cy < 0) return nullptr;

    const ULONG cPitch = AlignUp(sizl.cx, kPitchAlignment);
    ULONG cjSize;
    if (__builtin_mul_overflow(ULONGLONG{cPitch} * sizl.cy, pdev.mode.cjPixel, &cjSize)) return nullptr;
    if (cjAlignment == kDefaultAlignment) cjAlignment = RulesFor(pdev.mode).cjAlignment;

    HeapBlock* pBlock = HeapAllocBlock(heap, cjSize, cjAlignment, flPlacement);
    OffscreenSurface* pSurface = pBlock ? AllocOffscreenSurfaceRecord(pdev) : nullptr;
    if (!pSurface) {
        HeapFreeBlock(pBlock);
        return nullptr;
    }

    pBlock->pSurface = pSurface;
    DescribeOffscreenSurface(*pSurface, *pBlock, cPitch, sizl.cy);
    if (flPlacement & placement::kLinearSlot) TakeLinearSlot(pdev.offscreen.linearSlots, *pSurface);
    return pSurface;
}

HeapBlock* FreeIdleOffscreenSurface(OffscreenSurface& surface) {
    HeapBlock* pBlock = surface.pBlock;
    PDEV& pdev = *pBlock->pHeap->ppdev;
    ReleaseLinearSlot(pdev.offscreen.linearSlots, surface);
    FreeOffscreenSurfaceRecord(pdev, &surface);
    return HeapFreeBlock(pBlock);
}

void FreeOffscreenSurface(OffscreenSurface* pSurface) {
    if (!pSurface) return;

    // Get the chip going on whatever still uses the memory, before its next owner has to wait for that.
    PDEV& pdev = *pSurface->pBlock->pHeap->ppdev;
    if (pdev.bSurfaceEnabled && pdev.flEnginePath & engine_path::kNewerBusMaster) {
        SwitchEngineOwner(pdev, EngineOwner::Gdi);
        IssueFence(pdev);
        ChannelWriter{pdev}.Kick();
    }
    FreeIdleOffscreenSurface(*pSurface);
}

bool ClearOffscreenSurface(PDEV& pdev, OffscreenSurface& surface) {
    if (!(pdev.flEnginePath & engine_path::kBusMaster)) return false;
    constexpr ULONG kClear = draw::kSolidRectangle | draw::kLinearWrite | draw::kNoClip | draw::Rop(kRopCopy);
    constexpr ULONG kBlack = 0;
    const RECTL rclWhole = RectAt({}, SurfaceSize(surface));

    SwitchEngineOwner(pdev, EngineOwner::Gdi);
    SetDestination(pdev, surface);
    ChannelWriter out{pdev};
    out.Packet<Reg::DrawControl, Reg::Foreground, Reg::XBounds, Start(Reg::YAndHeight)>(
        kClear & surface.ulDestinationMask, kBlack, XWord(rclWhole), YWord(rclWhole));
    out.Kick();

    // The next drawing must load the destination again, which is what ends the surface's being known black.
    ForgetDestination(pdev);
    if (surface.copy.bValid) std::memset(surface.copy.pjBits, 0, SurfaceBytes(surface));
    return true;
}

const BYTE* BitsForReading(PDEV& pdev, const OffscreenSurface& surface) {
    if (surface.copy.bValid) return surface.copy.pjBits;
    WaitForSurfaceIdle(pdev, surface);
    return surface.pjBits;
}

BYTE* BitsForWriting(PDEV& pdev, OffscreenSurface& surface) {
    DropSystemCopy(surface);
    surface.bKnownBlack = false;
    WaitForSurfaceIdle(pdev, surface);
    return surface.pjBits;
}
