/*
 * Binds the colour and depth surfaces of a context and brings what depends on them up to date.
 * Dp2SetRenderTarget checks both handles, then SetColorTarget and SetDepthTarget copy the
 * surface's description into ctx.target and the register images. The old description is compared
 * before it is overwritten, because only a changed format or size calls for the costlier follow-up
 * work.
 */
#include "d3d/render_target.h"

#include "chip/draw_control.h"
#include "d3d/alternate_copy.h"
#include "d3d/bindings.h"
#include "d3d/combiner.h"
#include "d3d/context.h"
#include "directdraw/flip.h"
#include "directdraw/surface_record.h"

namespace {

void DescribePixels(D3DContext& ctx, const D3DSurfaceRecord& record) {
    RenderTarget& target = ctx.target;
    const bool bOtherFormat =
        target.dwRTFormat != record.dwFormat && target.dwRTFormat != D3DSurfaceFormat::None;
    target.dwRTFormat = record.dwFormat;
    target.dwRTBytesPerPixel = record.dwBytesPerPixel;
    target.red = record.red;
    target.green = record.green;
    target.blue = record.blue;
    target.alpha = record.alpha;
    // Replaces just these fields, since SetDither keeps its flag in the same image.
    ReplaceField(ctx.hw.dwAccessImage, pixel_format::kSizeMask | pixel_format::kFiveBitGreen,
                 record.dwTargetFormat);
    // The first target a context gets has no earlier format to differ from, so it returns here
    // too.
    if (!bOtherFormat) return;

    // These two depend on the channels that the target has, and how three stages are drawn on its depth.
    MapPlaneMask(ctx);
    MapBlendFactors(ctx);
    BuildTextureCombiners(ctx);
}

void ResetViewport(D3DContext& ctx) {
    ctx.transforms.viewport = ctx.sw.state.viewport = {0, 0, ctx.target.dwRTWidth, ctx.target.dwRTRows};
    ctx.sw.state.dwDirty |= sw_dirty::kViewport | sw_dirty::kTarget;
    ctx.ve.dwDeriveDirty |= derive::kViewport;
    MapViewportClip(ctx);
}

void DescribeSize(D3DContext& ctx, const D3DSurfaceRecord& record) {
    RenderTarget& target = ctx.target;
    // Must be worked out before the new size is stored, or the two would always match.
    const bool bOtherSize = target.dwRTWidth != record.dwWidth || target.dwRTRows != record.dwRows;
    target.dwRTWidth = record.dwWidth;
    target.dwRTRows = record.dwRows;
    target.dwRTPitchTexels = ctx.hw.adwTargetImage[kTargetPitch] = record.dwPitchTexels;

    // The clip rows count in pixels, so they change with the pitch even where the viewport stays.
    bOtherSize ? ResetViewport(ctx) : MapViewportClip(ctx);
}

}  // namespace

D3DSurfaceRecord* FindDepthTarget(const D3DContext& ctx, DWORD dwHandle) {
    D3DSurfaceRecord* const pRecord = ctx.FindSurface(dwHandle);
    return pRecord && IsReachableByChip(*pRecord) ? pRecord : nullptr;
}

D3DSurfaceRecord* FindColorTarget(const D3DContext& ctx, DWORD dwHandle) {
    // A colour target has to pass the depth target's test and also have a format the chip can draw
    // into.
    D3DSurfaceRecord* const pRecord = FindDepthTarget(ctx, dwHandle);
    return pRecord && pRecord->dwTargetFormat != kNoTargetFormat ? pRecord : nullptr;
}

void SetColorTarget(D3DContext& ctx, D3DSurfaceRecord* pRecord) {
    ctx.target.pRTRecord = pRecord;
    // Unbinding clears only the record. The old size and format stay, so a later target is
    // compared with them and keeps the viewport if its size matches.
    if (!pRecord) return;
    ctx.hw.adwTargetImage[kTargetColorOrigin] = pRecord->dwTargetAddr;
    DescribePixels(ctx, *pRecord);
    DescribeSize(ctx, *pRecord);
    ctx.hw.dwHwDirty |= HWDIRTY_TARGET | HWDIRTY_PIXEL;
}

// Without a z buffer the chip must neither test nor write depths.
void SetDepthTarget(D3DContext& ctx, D3DSurfaceRecord* pRecord) {
    ctx.target.pZRecord = pRecord;
    // Without a record the old address remains in the image; the two mappers below see the null
    // record, which is why it is stored first.
    if (pRecord) ctx.hw.adwTargetImage[kTargetDepthOrigin] = pRecord->dwTargetAddr;
    MapZBufferFormat(ctx);
    MapDrawControl(ctx);
    ctx.hw.dwHwDirty |= HWDIRTY_TARGET;
}

HRESULT Dp2SetRenderTarget(D3DContext& ctx, const D3DHAL_DP2SETRENDERTARGET& handles) {
    D3DSurfaceRecord* const pColor = FindColorTarget(ctx, handles.hRenderTarget);
    if (!pColor) return E_INVALIDARG;
    if (!ctx.Settings().bBusMasterChannel) WaitForFlipDone(*ctx.pPDev, pColor->pCpuAddress);
    // FindDepthTarget would return null both for an unknown handle and for an unreachable surface.
    // Here the first means drawing without a z buffer, while the second fails the call before the
    // context's targets change.
    D3DSurfaceRecord* const pDepth = ctx.FindSurface(handles.hZBuffer);
    if (pDepth && !IsReachableByChip(*pDepth)) return E_INVALIDARG;

    // Only the change from one target to another of its size keeps the viewport.
    const bool bAfresh = !ctx.target.pRTRecord || ctx.target.pRTRecord == pColor;
    ctx.target.dwRTHandle = handles.hRenderTarget;
    ctx.target.dwZHandle = handles.hZBuffer;
    SetColorTarget(ctx, pColor);
    SetDepthTarget(ctx, pDepth);
    if (bAfresh) ResetViewport(ctx);

    RedrawAlternateCopy(*pColor->pDdSurface);
    ctx.hw.dwHwDirty |= HWDIRTY_MODE;
    CheckContextSurfaces(ctx);
    return DD_OK;
}
