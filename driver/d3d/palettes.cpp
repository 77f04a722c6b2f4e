#include "d3d/palettes.h"

#include "core/rect.h"
#include "d3d/alternate_copy.h"
#include "d3d/ample_room.h"
#include "d3d/context.h"
#include "directdraw/lookup_table.h"
#include "directdraw/surface_memory.h"
#include "directdraw/texture_axis.h"

namespace {

constexpr ULONG kExpansionStage = texture_stage::kSecondCombiner;

// The indices of all levels are taken for one image, which is drawn texel for texel into the copy.
struct ExpansionShape {
    ULONG cColumns;
    ULONG cRowsAddressed;
    ULONG cFullRows;
    ULONG cInLastRow;
};

ExpansionShape ShapeOf(const D3DSurfaceRecord& texture) {
    const ChainInfo* const pChain = texture.pDdSurface->pChainInfo;
    const ULONG cTexels = pChain ? pChain->dwTotalPixels : texture.dwPitchTexels * texture.dwHeight;
    const bool bNarrow = texture.dwWidth < kPitchStep;
    const ULONG cColumns = bNarrow ? kPitchStep : texture.dwWidth * 8 / texture.dwPaletteBits;

    // Twice the height does not hold a thin chain.
    const ULONG cRows = std::max(DivideRoundingUp(cTexels, cColumns), bNarrow ? 0 : 2 * texture.dwHeight);
    return {cColumns, NextPowerOfTwo(cRows), cTexels / cColumns, cTexels % cColumns};
}

FineAxis ExpansionAxis(ULONG cTexels) {
    const ULONG ulLogSize = FloorLog2(cTexels);
    return {SizeWordOf(cTexels, texture_size::kReciprocalOfMapped - ulLogSize,
                       ulLogSize + texture_size::kLogSizeBias),
            0, (kFineDivisor - 1) / cTexels};
}

bool ExpandsWithKey(const D3DContext& ctx, const D3DSurfaceRecord& texture) {
    return !ctx.IsDirectX8() && ctx.rs[D3DRENDERSTATE_COLORKEYENABLE] && texture.bColorKey;
}

// Keyed texels get alpha 0, and that is what the copy's own key looks for.
IndexedFill ExpansionOf(const D3DSurfaceRecord& texture, const ExpansionShape& shape, bool bKeyed) {
    using namespace texture_control;
    const TextureFormat format =
        texture.dwPaletteBits == 4 ? TextureFormat::NibbleIndex : TextureFormat::TableIndex;
    const ULONG ulIndexMask = (1 << texture.dwPaletteBits) - 1;
    return {
        .ulPixelFormat = pixel_format::kTwoBytes | pixel_format::kFiveBitGreen | pixel_format::kNoDither,
        .ulTextureControl = kKeyToAlpha | kEveryDraw | kEveryStage | kLinearPitch |
                            shape.cColumns << kPitchShift | static_cast<ULONG>(format),
        .ulTextureStage = kExpansionStage | texture_stage::kTexelAlpha,
        .u = ExpansionAxis(shape.cColumns),
        .v = ExpansionAxis(shape.cRowsAddressed),
        .rcl = RectAt({}, {static_cast<LONG>(shape.cColumns), static_cast<LONG>(shape.cFullRows)}),
        .ulKeyLow = bKeyed ? PackHalves(ulIndexMask, texture.dwColorKey & ulIndexMask) : kNoTextureKey,
        .ulKeyHigh = bKeyed ? 0 : kNoTextureKey,
    };
}

// False for a palette that is not known.
bool WritePaletteLoad(StreamWriter& stream, const D3DContext& ctx, const D3DSurfaceRecord& texture) {
    const PaletteRecord* const pPalette = HandleTableLookup(ctx.pPaletteTable, texture.dwPaletteHandle);
    if (!pPalette) return false;

    const std::span colors{pPalette->aEntries, 1u << texture.dwPaletteBits};
    PacketCursor out = ReservePacketsAmply(stream, 1 + LookupTablePackets(colors.size()));
    out.Packet<Reg::TextureStage, Reg::TextureHeight, Reg::TextureWidth, Reg::TextureStage>(
        kExpansionStage, 0, 0, kExpansionStage);
    WriteLookupTable(out, colors, texture.pPaletteCopy->ulChipAddr, 0,
                     ctx.pPDev->pAdapterShared->ulFenceCounter);
    return true;
}

void ExpandPalettizedTexture(StreamWriter& stream, const D3DContext& ctx, const D3DSurfaceRecord& texture) {
    AdapterShared& shared = *ctx.pPDev->pAdapterShared;
    PaletteCopy& copy = *texture.pPaletteCopy;
    const ExpansionShape shape = ShapeOf(texture);
    copy.bKeyed = ExpandsWithKey(ctx, texture);

    PacketCursor out = ReservePacketsAmply(stream, kIndexedFillPackets + 2);
    WriteIndexedFill(out, ExpansionOf(texture, shape, copy.bKeyed));
    out.Packet<Reg::TargetOrigin, Reg::TargetPitch, Reg::TextureOrigin, Reg::Fence>(
        TargetChipAddress(*ctx.pPDev, copy.ulChipAddr), shape.cColumns, texture.pDdSurface->ulChipAddrTagged,
        shared.ulFenceCounter);
    out.Packet<Reg::DepthOrigin, Start(Reg::DrawControl), Reg::XBounds, Start(Reg::Length)>(
        0, kTexturedControl | draw::kNoClip, PackHalves(shape.cInLastRow, 0), 1);
    shared.ulTextureStage = kExpansionStage;
}

// Of a chain, only the level that has the memory knows where the indices start.
bool CanBeExpanded(const D3DSurfaceRecord& texture) {
    return texture.dwPaletteBits && texture.pPaletteCopy && texture.pPaletteCopy->pAllocation &&
           texture.pDdSurface->pAllocation;
}

void RefreshPaletteCopy(D3DContext& ctx, const D3DSurfaceRecord& texture) {
    const bool bTableIsOurs = ctx.pPDev->pAdapterShared->ulLookupTableOwner == lookup_table::kDirect3D;
    if (!texture.pPaletteCopy->bDirty && bTableIsOurs) return;

    StreamWriter out{*ctx.pCmdStream};
    if (!WritePaletteLoad(out, ctx, texture)) return;
    ExpandPalettizedTexture(out, ctx, texture);
    out.Submit();

    ctx.hw.dwHwDirty = HWDIRTY_ALL;
    RedrawAlternateCopy(*texture.pDdSurface);
    texture.pPaletteCopy->bDirty = false;
}

void MarkPaletteCopiesDirty(const SurfaceTable* pTable, DWORD dwPalette) {
    HandleTableForEach(pTable, [&](const D3DSurfaceRecord& record) {
        if (record.dwPaletteHandle == dwPalette && record.pPaletteCopy) record.pPaletteCopy->bDirty = true;
    });
}

// A draw emits only what is dirty, and the copies are redrawn only when it does; so that the next draw shows
// the change, a context whose stages sample palettized textures is given something to emit.
void ReloadAtNextDraw(D3DContext& ctx) {
    constexpr DWORD kPalettizedStages = ((1 << kTextureStages) - 1) * pixel_feature::kPalettizedStage0;
    if (ctx.hw.dwPixelFeatureFlags & kPalettizedStages) ctx.hw.dwHwDirty |= HWDIRTY_TEXTURE;
}

}  // namespace

void Dp2SetPalette(D3DContext& ctx, const D3DHAL_DP2SETPALETTE& binding) {
    D3DSurfaceRecord* const pRecord = ctx.FindSurface(binding.dwSurfaceHandle);
    PaletteRecord* const pPalette =
        pRecord ? HandleTableAllocAt(ctx.pPaletteTable, binding.dwPaletteHandle) : nullptr;
    if (!pPalette) return;

    pPalette->dwPaletteFlags = binding.dwPaletteFlags;
    pRecord->dwPaletteHandle = binding.dwPaletteHandle;
    if (pRecord->pPaletteCopy) pRecord->pPaletteCopy->bDirty = true;
    if (pRecord->pDdSurface) pRecord->pDdSurface->dwPaletteHandle = binding.dwPaletteHandle;
    ReloadAtNextDraw(ctx);
}

void Dp2UpdatePalette(D3DContext& ctx, const D3DHAL_DP2UPDATEPALETTE& update,
                      std::span<const DWORD> entries) {
    PaletteRecord* const pPalette = HandleTableLookup(ctx.pPaletteTable, update.dwPaletteHandle);
    if (!pPalette) return;

    for (ULONG i = 0; i < entries.size() && update.wStartIndex + i < kClutEntries; ++i)
        pPalette->aEntries[update.wStartIndex + i] = std::bit_cast<VIDEO_CLUTDATA>(entries[i]);
    pPalette->wStartIndex = update.wStartIndex;
    pPalette->wNumEntries = update.wNumEntries;
    MarkPaletteCopiesDirty(ctx.pSurfaceTable, update.dwPaletteHandle);
    ReloadAtNextDraw(ctx);
}

// A stage may be bound to a lower level, but the palette, the key and the copy are the whole chain's.
void LoadStagePalettes(D3DContext& ctx) {
    for (D3DSurfaceRecord* const pLevel : ctx.stages.apStageTexRecord) {
        if (!pLevel || !pLevel->dwPaletteBits) continue;
        const D3DSurfaceRecord& texture = TopLevel(*pLevel);
        if (CanBeExpanded(texture)) RefreshPaletteCopy(ctx, texture);
    }
}
