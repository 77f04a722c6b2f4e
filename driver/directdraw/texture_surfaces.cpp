// The allocators of single textures and of mipmap chains, with the 16-bit copies of the palettised ones.

#include <algorithm>

#include "core/pdev.h"
#include "core/pool.h"
#include "directdraw/allocators.h"
#include "directdraw/mip_offset.h"
#include "directdraw/surface_memory.h"

namespace {

constexpr ULONG kCopyBits = 16;
constexpr ULONG kCopyBytes = kCopyBits / 8;

struct Texel {
    ULONG cBits;
    bool bPalettized;
};

Texel ScreenTexel(const PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    return {pdev.mode.cjPixel * 8, pdev.mode.cjPixel == 1 && !HasOwnFormat(surface)};
}

// Empty without a format of the surface's own, and for one that has no layout as a texture.
std::optional<Texel> OwnTexel(const DD_SURFACE_LOCAL& surface) {
    const DDPIXELFORMAT& format = surface.lpGbl->ddpfSurface;
    const ULONG cBits = format.dwRGBBitCount;
    if (!HasOwnFormat(surface) || cBits == 0) return {};
    if (format.dwFlags & DDPF_RGB && (cBits == 1 || cBits == 4 || cBits == 8)) return Texel{cBits, true};
    if (!(format.dwFlags & (DDPF_RGB | DDPF_ALPHA | DDPF_LUMINANCE | DDPF_BUMPDUDV))) return {};
    return Texel{BytesPerPixel(cBits) * 8, false};
}

constexpr ULONG RowBytes(ULONG cPixels, ULONG cBits) {
    return DivideRoundingUp(cPixels * cBits, 8);
}

// The copy lies in the same kind of memory as the indices.
bool AttachPaletteCopy(PDEV& pdev, DdSurfaceRecord& record, ULONG cjCopy, ULONG cjLevel0, ULONG cPitch) {
    PaletteCopy* const pCopy = record.pPaletteCopy = PoolAlloc<PaletteCopy>();
    if (!pCopy) return false;

    const FLONG flPlace = (record.bNonLocal ? vidmem::kNonLocal : vidmem::kLocal) | vidmem::kChipOnly;
    pCopy->pAllocation =
        AllocateVideoMemory(pdev, cjCopy, AlignmentForDepth(pdev.mode.cBitsPerPixel), flPlace);
    if (!pCopy->pAllocation) return false;

    pCopy->cjSize = cjLevel0;
    pCopy->lPitch = cPitch * kCopyBytes;
    pCopy->ulChipAddr = TaggedChipAddress(*pCopy->pAllocation);
    pCopy->bDirty = true;
    return true;
}

// An exclusive client's render target can then share the depth buffer's pitch.
bool TakesScreenPitch(const PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    return !HasOwnFormat(surface) && HasCaps(surface, DDSCAPS_3DDEVICE) && pdev.directDraw.bExclusive &&
           SizeOf(*surface.lpGbl) == pdev.mode.sizlScreen;
}

// A palettised chain is laid out as the 16-bit copy that the chip reads, and its indices follow that to
// scale.
class MipmapLayout {
public:
    MipmapLayout(const PDEV& pdev, SurfaceList levels) : levels_{levels} {
        const DD_SURFACE_GLOBAL& top = Level(0);
        const std::optional<Texel> own = OwnTexel(*levels[0]);
        texel_ = own.value_or(ScreenTexel(pdev, *levels[0]));
        cjPitch0_ = RowBytes(own && own->cBits >= 8 ? AlignUp(top.wWidth, 2) : top.wWidth, texel_.cBits);
        cjLevel0_ = top.wHeight * (texel_.bPalettized ? top.wWidth * kCopyBytes : cjPitch0_);
        if (!texel_.bPalettized && std::ranges::count(kSpreadSizes, SizeOf(top)) != 0) cjLevel0_ *= kSpread;
    }

    bool IsPalettized() const { return texel_.bPalettized; }

    // How many times larger the chip's layout is than the surfaces'.
    ULONG Scale() const { return texel_.bPalettized ? kCopyBits / texel_.cBits : 1; }

    ULONG ChipLevel0Bytes() const { return cjLevel0_; }
    ULONG TotalPixels() const { return PixelsIn(TotalBytes(), texel_.cBits); }
    ULONG Offset(ULONG iLevel) const { return MipLevelOffset(cjLevel0_, iLevel) / Scale(); }

    ULONG Pitch(ULONG iLevel) const {
        return std::max(Level(iLevel).wWidth * texel_.cBits / 8, cjPitch0_ >> iLevel);
    }

    // A format that takes the screen's pitch may be too deep for it.
    bool HoldsFormat() const { return LayoutOf(Level(0)).dwBpp <= texel_.cBits; }

    // The levels of a thin chain shrink by half, not by a quarter, and so reach past the total.
    ULONG BlockBytes() const {
        ULONG cjBlock = TotalBytes();
        for (ULONG i = 0; i < levels_.size(); i++) {
            const ULONG cjRow = std::max(Pitch(i), RowBytes(Level(i).wWidth, texel_.cBits));
            cjBlock = std::max(cjBlock, Offset(i) + cjRow * Level(i).wHeight);
        }
        return cjBlock;
    }

private:
    static constexpr SIZEL kSpreadSizes[] = {{16, 256}, {256, 16}};
    static constexpr ULONG kSpread = 16;
    static constexpr ULONG kLeastLastOffset = MipLevelOffset(4, 1);
    static constexpr ULONG kLastLevelPixelBytes = 4;
    static constexpr ULONG kTotalStep = 64;

    const DD_SURFACE_GLOBAL& Level(ULONG iLevel) const { return *levels_[iLevel]->lpGbl; }

    ULONG TotalBytes() const {
        const ULONG iLast = levels_.size() - 1;
        if (iLast == 0) return cjLevel0_ / Scale();
        const ULONG ulLastOffset = std::max(MipLevelOffset(cjLevel0_, iLast), kLeastLastOffset);
        const ULONG cjLast = kLastLevelPixelBytes * Level(iLast).wWidth * Level(iLast).wHeight;
        return AlignUp(ulLastOffset + cjLast, kTotalStep) / Scale();
    }

    SurfaceList levels_;
    Texel texel_;
    ULONG cjPitch0_;
    ULONG cjLevel0_;  // in the chip's layout
};

}  // namespace

bool AllocTextureSurface(PDEV& pdev, DD_SURFACE_LOCAL& surface) {
    const std::optional<Texel> texel = HasOwnFormat(surface) ? OwnTexel(surface) : ScreenTexel(pdev, surface);
    const std::optional<FLONG> flPlace = PlacementFor(pdev, surface);
    if (!texel || !flPlace) return false;

    const ULONG cRows = surface.lpGbl->wHeight;
    const ULONG cPitch = AlignUp(surface.lpGbl->wWidth, kPitchStep);
    const ULONG cjPitch =
        TakesScreenPitch(pdev, surface) ? pdev.mode.lStride : RowBytes(cPitch, texel->cBits);
    DdSurfaceRecord* const pRecord = CommitSurface(
        pdev, surface, PlanRows(cjPitch, cRows, AlignmentForDepth(pdev.mode.cBitsPerPixel), *flPlace));
    if (!pRecord) return false;
    return !texel->bPalettized || AttachPaletteCopy(pdev, *pRecord, cRows * cPitch * kCopyBytes, 0, cPitch);
}

bool AllocMipmapChain(PDEV& pdev, SurfaceList levels) {
    const MipmapLayout layout{pdev, levels};
    const std::optional<FLONG> flPlace = PlacementFor(pdev, *levels[0]);
    if (!flPlace || !layout.HoldsFormat()) return false;

    const ULONG cjBlock = layout.BlockBytes();
    DdSurfaceRecord* const pFirst = CommitSurface(
        pdev, *levels[0], {layout.Pitch(0), cjBlock, AlignmentForDepth(pdev.mode.cBitsPerPixel), *flPlace});
    if (!pFirst || !StartChain(*pFirst, layout.ChipLevel0Bytes() / layout.Scale(), layout.TotalPixels())) {
        return false;
    }
    if (layout.IsPalettized() && !AttachPaletteCopy(pdev, *pFirst, cjBlock * layout.Scale(),
                                                    layout.ChipLevel0Bytes(), pFirst->dwWidth)) {
        return false;
    }

    for (ULONG i = 1; i < levels.size(); i++) {
        if (!CommitChainLevel(pdev, *levels[i], *pFirst, layout.Offset(i), layout.Pitch(i))) return false;
    }
    return true;
}
