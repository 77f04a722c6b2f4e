/*
 * Puts fences into the context's command stream and marks surfaces with the fence that comes after
 * the drawing now being written. A stamp predicts the counter's next value, so surfaces have to be
 * stamped before EmitContextFence advances it.
 */
#include "d3d/stamps.h"

#include "core/fence.h"
#include "core/stream_writer.h"
#include "d3d/context.h"
#include "directdraw/surface_record.h"

void EmitContextFence(D3DContext& ctx) {
    const ULONG ulFence = AdvanceFence(*ctx.pPDev);
    StreamWriter out{*ctx.pCmdStream};
    WriteFencePacket(out, ulFence);
    out.Submit();
}

ULONG ComingFence(const D3DContext& ctx) {
    return ctx.pPDev->pAdapterShared->ulFenceCounter + kFenceStep;
}

void StampTargets(D3DContext& ctx) {
    for (const D3DSurfaceRecord* pRecord : {ctx.target.pRTRecord, ctx.target.pZRecord}) {
        if (pRecord && pRecord->pDdSurface) StampSurface(*pRecord->pDdSurface, ComingFence(ctx));
    }
}

void StampBoundSurfaces(D3DContext& ctx) {
    for (ULONG iStage = 0; iStage < kTextureStages; ++iStage) StampStageTexture(ctx, iStage);
    StampTargets(ctx);
}
