#include "gdi2d/brush_cache.h"

#include <span>

#include "core/destination.h"
#include "core/pool.h"
#include "gdi2d/brush.h"

namespace {

constexpr ULONG kCacheBytes = 4096;

// A group is the eight rows that a few patterns share, side by side.
constexpr ULONG kGroupPixels = pattern::kSize * pattern::kColorPitch;
constexpr ULONG kMostSlotsPerGroup = 3;

// The last pixel of a heap that the chip's y reaches at the cache's pitch.
constexpr ULONG kFarthestPixel = kLargestCoordinate * pattern::kColorPitch;

// Where a slot's pattern lies, from its place in the cache: loads address it at slot offset + ulLoadPixel
// pixels on from the cache's origin, the pattern blit at slot offset + ulLinearPixel.
struct CacheAddressing {
    ULONG ulLoadPixel;
    ULONG ulLinearPixel;
};

// The newer chips count from the cache itself.
CacheAddressing LinearAddressing(const OffscreenSurface&) {
    return {0, 0};
}

// The older ones read patterns by their place in all of video memory, and load them by their place in the
// heap as long as the chip's y reaches that far at the cache's pitch.
CacheAddressing HeapAddressing(const OffscreenSurface& surface) {
    const bool bInReach = surface.ulPixelOffset + surface.cPitch <= kFarthestPixel;
    return {bInReach ? surface.ulPixelOffset : 0, surface.ulPixelOrigin};
}

ULONG SlotsPerGroup(const DisplayMode& mode) {
    return std::min(pattern::kColorPitch / StoredPatternWidth(mode), kMostSlotsPerGroup);
}

void LayOutSlots(PDEV& pdev, const CacheAddressing& addressing) {
    BrushCache& cache = pdev.brushCache;
    const ULONG cPerGroup = SlotsPerGroup(pdev.mode);
    for (ULONG i = 0; i < cache.cSlots; ++i) {
        const ULONG ulOffset = i / cPerGroup * kGroupPixels + i % cPerGroup * StoredPatternWidth(pdev.mode);
        const ULONG ulLoadPixel = addressing.ulLoadPixel + ulOffset;
        BrushCacheSlot& slot = cache.pSlots[i];
        slot.ptl.x = ulLoadPixel % pattern::kColorPitch;
        slot.ptl.y = ulLoadPixel / pattern::kColorPitch;
        slot.ulLinear = addressing.ulLinearPixel + ulOffset;
    }
}

const BrushCacheSlot& TakeNextSlot(BrushCache& cache, RealizedBrush& brush) {
    brush.iSlot = cache.iNextSlot;
    cache.iNextSlot = (cache.iNextSlot + 1) % cache.cSlots;
    cache.pSlots[brush.iSlot].pOwner = &brush;
    return cache.pSlots[brush.iSlot];
}

void LoadBrushCacheSlot(PDEV& pdev, RealizedBrush& brush) {
    constexpr ULONG kLoad =
        draw::kImageLoad | draw::kColorSource | draw::kForward | draw::kNoClip | draw::Rop(kRopCopy);
    constexpr ULONG kSetupPackets = 3;
    BrushCache& cache = pdev.brushCache;
    const LONG cx = StoredPatternWidth(pdev.mode);
    const RECTL rcl = RectAt(TakeNextSlot(cache, brush).ptl, {cx, pattern::kSize});
    const ULONG cDwords = cx * pattern::kSize * pdev.mode.cjPixel / sizeof(ULONG);

    ChannelWriter writer{pdev};
    PacketCursor out = writer.ReservePackets(kSetupPackets + cDwords / kPacketPlaces);
    out.Packet<Reg::TargetOrigin, Reg::XBounds, Reg::YAndHeight, Reg::SourceEnd>(
        cache.pSurface->ulOrigin, InclusiveXWord(rcl), YWord(rcl), cx - 1);
    out.Packet<Reg::PixelFormat>(cache.pSurface->ulPixelFormat);
    out.Packet<Reg::SourceStart, Reg::SourcePitch, Reg::TargetPitch, Start(Reg::DrawControl)>(
        0, 0, pattern::kColorPitch, kLoad);
    for (const ULONG* pul = brush.aulPattern; pul < brush.aulPattern + cDwords; pul += kPacketPlaces) {
        out.Packet<Reg::ImageData0, Reg::ImageData1, Reg::ImageData2, Reg::ImageData3>(pul[0], pul[1], pul[2],
                                                                                       pul[3]);
    }
    ForgetDestination(pdev);
    writer.Kick();
}

bool CreateCache(PDEV& pdev, decltype(&LinearAddressing) pfnAddressing) {
    BrushCache& cache = pdev.brushCache;
    const ULONG cjPixel = pdev.mode.cjPixel;
    cache.pSurface =
        AllocOffscreenSurface(pdev.offscreen.videoHeap, {static_cast<LONG>(kCacheBytes / cjPixel), 1},
                              kGroupPixels * cjPixel, placement::kPermanent);
    if (!cache.pSurface) return false;

    cache.cSlots = cache.pSurface->cPitch / kGroupPixels * SlotsPerGroup(pdev.mode);
    cache.pSlots = PoolAlloc<BrushCacheSlot>(cache.cSlots);
    if (!cache.pSlots) {
        FreeBrushCache(pdev);
        return false;
    }
    LayOutSlots(pdev, pfnAddressing(*cache.pSurface));
    pdev.flState |= state::kBrushCache;
    return true;
}

}  // namespace

bool CreateBrushCache(PDEV& pdev) {
    return CreateCache(pdev, HeapAddressing);
}

bool CreateBrushCacheLinear(PDEV& pdev) {
    return CreateCache(pdev, LinearAddressing);
}

void FreeBrushCache(PDEV& pdev) {
    BrushCache& cache = pdev.brushCache;
    PoolFree(cache.pSlots);
    FreeOffscreenSurface(cache.pSurface);
    cache = {};
    pdev.flState &= ~state::kBrushCache;
}

void InvalidateBrushCache(PDEV& pdev, bool bEnable) {
    if (!bEnable) return;
    const BrushCache& cache = pdev.brushCache;
    for (BrushCacheSlot& slot : std::span{cache.pSlots, cache.cSlots}) slot.pOwner = nullptr;
}

const BrushCacheSlot& CachedPattern(PDEV& pdev, RealizedBrush& brush) {
    const BrushCache& cache = pdev.brushCache;
    if (brush.iSlot >= cache.cSlots || cache.pSlots[brush.iSlot].pOwner != &brush)
        LoadBrushCacheSlot(pdev, brush);
    return cache.pSlots[brush.iSlot];
}
