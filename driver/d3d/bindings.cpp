/*
 * Contexts hold a surface's handle as well as a pointer to its record, and this code walks the
 * context table to bring the pointers back in line. The rebind functions look handles up again, in
 * the contexts of one surface table. Forgetting a single record compares pointers instead,
 * whatever table a context uses. Each walk finishes a context with CheckContextSurfaces, so
 * bSurfaceMissing reflects the bindings just made or dropped.
 */
#include "d3d/bindings.h"

#include <algorithm>
#include <utility>

#include "d3d/context.h"
#include "d3d/stamps.h"
#include "d3d/state_emission.h"

namespace {

// The table is compared before the visit, so a visitor may detach the context from it, as
// ForgetDDLocalSurfaces does.
void ForEachContextOf(const SurfaceTable* pTable, auto&& visit) {
    HandleTableForEach(ContextTable(), [&](D3DContext& ctx) {
        if (ctx.pSurfaceTable != pTable) return;
        visit(ctx);
        CheckContextSurfaces(ctx);
    });
}

// Binding stamps the texture with the coming fence, which no DrawPrimitives2 call is there to send.
void RebindStageTexture(D3DContext& ctx, ULONG iStage, DWORD dwHandle) {
    TextureStages& stages = ctx.stages;
    // Both callers pass the handle that the stage already holds, so the old binding is wiped first
    // and the handle goes in as a change from 0.
    stages.adwStageTexHandle[iStage] = 0;
    stages.apStageTexRecord[iStage] = nullptr;
    stages.adwTSS[iStage][D3DTSS_TEXTUREMAP] = 0;

    // A state block that is being recorded would swallow the state, and leave the stage without its texture.
    const DWORD dwRecordingCount = std::exchange(ctx.stateBlocks.dwRecordingCount, 0);
    SetTextureStageState(ctx, iStage, D3DTSS_TEXTUREMAP, dwHandle);
    ctx.stateBlocks.dwRecordingCount = dwRecordingCount;

    TakeEngineFor3D(ctx);
    EmitContextFence(ctx);
}

}  // namespace

SurfaceTable* FindSurfaceTable(const PDEV& pdev, const DD_DIRECTDRAW_LOCAL* pDDLcl) {
    return static_cast<SurfaceTable*>(PointerMapFind(pdev.d3d.pSurfaceMap, pDDLcl));
}

void CheckContextSurfaces(D3DContext& ctx) {
    const auto lacksMemory = [](const D3DSurfaceRecord* pRecord) { return pRecord && !pRecord->pDdSurface; };
    const RenderTarget& target = ctx.target;
    // A colour target is required, so a null record there counts as missing. Depth and textures
    // are optional: only a record that has lost its pDdSurface counts.
    ctx.bSurfaceMissing = !target.pRTRecord || lacksMemory(target.pRTRecord) ||
                          lacksMemory(target.pZRecord) ||
                          std::ranges::any_of(ctx.stages.apStageTexRecord, lacksMemory);
}

void RebindSurfaceHandle(const SurfaceTable& table, DWORD dwHandle) {
    ForEachContextOf(&table, [&](D3DContext& ctx) {
        const RenderTarget& target = ctx.target;
        // The tests are independent, since one surface may be the colour target and sit in several
        // stages. The lookup's result is set unchecked, unlike in RebindContextSurfaces.
        if (target.dwRTHandle == dwHandle) SetColorTarget(ctx, FindColorTarget(ctx, dwHandle));
        if (target.dwZHandle == dwHandle) SetDepthTarget(ctx, FindDepthTarget(ctx, dwHandle));
        for (ULONG iStage = 0; iStage < kTextureStages; ++iStage) {
            if (ctx.stages.adwTSS[iStage][D3DTSS_TEXTUREMAP] == dwHandle)
                RebindStageTexture(ctx, iStage, dwHandle);
        }
    });
}

void RebindContextSurfaces(const SurfaceTable& table) {
    ForEachContextOf(&table, [](D3DContext& ctx) {
        const RenderTarget& target = ctx.target;
        // Only slots without a record are filled; a failed lookup leaves the slot for a later
        // call.
        if (!target.pRTRecord) {
            if (D3DSurfaceRecord* const pColor = FindColorTarget(ctx, target.dwRTHandle))
                SetColorTarget(ctx, pColor);
        }
        if (!target.pZRecord) {
            if (D3DSurfaceRecord* const pDepth = FindDepthTarget(ctx, target.dwZHandle))
                SetDepthTarget(ctx, pDepth);
        }
        for (ULONG iStage = 0; iStage < kTextureStages; ++iStage) {
            const DWORD dwHandle = ctx.stages.adwTSS[iStage][D3DTSS_TEXTUREMAP];
            const D3DSurfaceRecord* const pTexture = ctx.FindSurface(dwHandle);
            if (!ctx.stages.apStageTexRecord[iStage] && pTexture && IsReachableByChip(*pTexture))
                RebindStageTexture(ctx, iStage, dwHandle);
        }
    });
}

void ForgetSurfaceRecord(D3DSurfaceRecord& record) {
    record.pDdSurface = nullptr;
    record.pPaletteCopy = nullptr;
    record.dwMemoryKind = MemoryKind::Destroyed;
    HandleTableForEach(ContextTable(), [&](D3DContext& ctx) {
        // dwRTHandle stays, so RebindContextSurfaces can look the target up again.
        if (ctx.target.pRTRecord == &record) ctx.target.pRTRecord = nullptr;
        if (ctx.target.pZRecord == &record) SetDepthTarget(ctx, nullptr);
        for (ULONG iStage = 0; iStage < kTextureStages; ++iStage) {
            if (ctx.stages.apStageTexRecord[iStage] == &record) ResetStageTexture(ctx, iStage);
        }
        ForgetStreamSurface(ctx.shaders, record);
        CheckContextSurfaces(ctx);
    });
}

void ForgetDDLocalSurfaces(const SurfaceTable& table) {
    ForEachContextOf(&table, [](D3DContext& ctx) {
        ctx.pSurfaceTable = nullptr;
        // The handles go too, as they named entries of the table that is about to be destroyed.
        ctx.target.dwRTHandle = ctx.target.dwZHandle = 0;
        ctx.target.pRTRecord = nullptr;
        SetDepthTarget(ctx, nullptr);
        for (ULONG iStage = 0; iStage < kTextureStages; ++iStage) ResetStageTexture(ctx, iStage);
        ForgetStreamSurfaces(ctx.shaders);
    });
}
