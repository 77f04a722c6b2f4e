/*
 * Creates and destroys Direct3D contexts and keeps the handle table in which they live. Creation
 * takes a table slot, then sets up the command stream, the vertex engine, the first target and the
 * default states; destruction waits for the chip and releases them. Both hold the driver semaphore
 * throughout, and a failed creation is unwound by the same routine that ends a finished context.
 * The device counts finished contexts only, and its shared buffers go when that count reaches
 * zero.
 */
#include "d3d/context.h"

#include "core/driver.h"
#include "core/scope_exit.h"
#include "d3d/bindings.h"
#include "d3d/device.h"
#include "d3d/engine_attachment.h"
#include "d3d/state_emission.h"
#include "d3d/surfaces.h"
#include "d3d/two_pass.h"
#include "directdraw/callback_scope.h"
#include "vertex_engine/microcode_pool.h"

namespace {

constexpr ULONG kInitialContextSlots = 64;
constexpr ULONG kInitialPaletteSlots = 16;

HandleTable<D3DContext>* g_pContexts;

// Both heads share the table, the stream and the pipeline builder.
auto LockContexts() {
    // The caller must keep the returned guard in a named variable, since its destruction releases
    // the semaphore; that also covers the early returns.
    EngAcquireSemaphore(DriverSemaphore());
    return ScopeExit{[] { EngReleaseSemaphore(DriverSemaphore()); }};
}

D3DContext* AllocContext(const D3DNTHAL_CONTEXTCREATEDATA& data) {
    if (!g_pContexts && !HandleTableCreate(g_pContexts, kInitialContextSlots)) return nullptr;
    DWORD dwHandle;
    D3DContext* const pContext = HandleTableAllocNext(g_pContexts, dwHandle);
    if (!pContext) return nullptr;

    pContext->dwHandle = dwHandle;
    pContext->pDDGbl = data.lpDDLcl->lpGbl;
    pContext->pPDev = pContext->pDDGbl->dhpdev;
    pContext->dwPID = data.dwPID;
    // On input this field carries the interface level, which IsDirectX8 compares later;
    // ContextCreate overwrites it with the handle afterwards.
    pContext->dwInterfaceLevel = data.dwhContext;
    pContext->pDDLcl = data.lpDDLcl;
    return pContext;
}

// A context that cannot have the pipeline's areas still draws, through the vertex engine.
void StartOnSoftwarePipeline(D3DContext& ctx) {
    ctx.bSwTnL = SwTnLCreateState(ctx) && SwTnLInit(ctx);
    ctx.bRecheckSwTnL = true;
}

bool BindFirstTarget(D3DContext& ctx, const D3DNTHAL_CONTEXTCREATEDATA& data) {
    ctx.pSurfaceTable = FindSurfaceTable(*ctx.pPDev, data.lpDDLcl);
    return ctx.pSurfaceTable &&
           Dp2SetRenderTarget(ctx, {HandleOf(data.lpDDSLcl), HandleOf(data.lpDDSZLcl)}) == DD_OK;
}

// Stops at the first step that fails and undoes nothing itself, so on false the caller must pass
// the context to FreeD3DContext.
bool SetUpContext(D3DContext& ctx, const D3DNTHAL_CONTEXTCREATEDATA& data) {
    PDEV& pdev = *ctx.pPDev;
    pdev.d3d.bTnLCapsHidden = pdev.d3d.bTnLCapsDefault;
    if (!OpenContextStream(ctx)) return false;
    TakeEngineFor3D(ctx);
    if (!AcquireContextVertexEngine(ctx)) return false;

    InitRegisterImages(ctx);
    StartOnSoftwarePipeline(ctx);
    if (!BindFirstTarget(ctx, data)) return false;

    OpenMicrocodePool(pdev);
    // Remembers that this context owes the pool a close; a setup that failed earlier must not
    // close what it never opened.
    ctx.bMicrocodePoolOpen = true;
    ApplyDefaultRenderStates(ctx);
    LoadDefaultTextureStageStates(ctx);
    if (!HandleTableCreate(ctx.pPaletteTable, kInitialPaletteSlots) || !InitContextHwState(ctx) ||
        !ResetDx8ShaderState(ctx.shaders)) {
        return false;
    }
    InitStateBlockTable(ctx.stateBlocks);
    return true;
}

// Also unwinds a context that is only partly built.
void FreeD3DContext(D3DContext& ctx) {
    if (ctx.pCmdStream) {
        TakeEngineFor3D(ctx);
        // Queued work may still use what is released below, so the chip has to finish first. The
        // stream pointer is null if setup never got that far.
        StreamWaitIdle(*ctx.pCmdStream);
    }
    FreeLights(ctx);
    FreeVertexShaders(ctx);
    SwTnLFree(ctx);
    SwTnLDestroyState(ctx);
    ReleaseContextVertexEngine(ctx);
    if (ctx.bMicrocodePoolOpen) CloseMicrocodePool(*ctx.pPDev);
    CloseContextStream(ctx);
    DestroyStateBlockTable(ctx.stateBlocks);
    HandleTableDestroy(ctx.pPaletteTable);
    // Must come last: the context lives in this table slot, and its own handle is read from it.
    HandleTableFree(g_pContexts, ctx.dwHandle);
}

HRESULT CreateContext(const D3DNTHAL_CONTEXTCREATEDATA& data, ULONG_PTR& dwhContext) {
    const auto lock = LockContexts();
    D3DContext* const pContext = AllocContext(data);
    if (!pContext) return D3DHAL_OUTOFCONTEXTS;

    const MirrorDrawingScope mirror{*pContext->pPDev};
    if (!SetUpContext(*pContext, data)) {
        FreeD3DContext(*pContext);
        return E_INVALIDARG;
    }
    // Counted only after success, because FreeD3DContext leaves the count alone.
    ++pContext->pPDev->d3d.cContexts;
    dwhContext = pContext->dwHandle;
    return DD_OK;
}

HRESULT DestroyContext(ULONG_PTR dwhContext) {
    const auto lock = LockContexts();
    D3DContext* const pContext = FindContext(dwhContext);
    if (!pContext) return D3DHAL_CONTEXT_BAD;

    // Fetched before the context is freed, as the count and the buffers below are still needed
    // afterwards.
    PDEV& pdev = *pContext->pPDev;
    FreeD3DContext(*pContext);
    if (--pdev.d3d.cContexts == 0) {
        SetupAntiAliasBuffer(pdev, nullptr, nullptr);
        FreeMultiPassBuffer(pdev);
    }
    return DD_OK;
}

}  // namespace

DWORD APIENTRY ContextCreate(D3DNTHAL_CONTEXTCREATEDATA* pData) {
    // The handle goes through a local because CreateContext still reads the interface level from
    // the same field. After a failure the runtime gets zero.
    ULONG_PTR dwhContext = 0;
    pData->ddrval = CreateContext(*pData, dwhContext);
    pData->dwhContext = dwhContext;
    return DDHAL_DRIVER_HANDLED;
}

DWORD APIENTRY ContextDestroy(D3DNTHAL_CONTEXTDESTROYDATA* pData) {
    pData->ddrval = DestroyContext(pData->dwhContext);
    return DDHAL_DRIVER_HANDLED;
}

const HandleTable<D3DContext>* ContextTable() {
    return g_pContexts;
}

void FreeContextTable() {
    HandleTableDestroy(g_pContexts);
}

void SetSceneCapture(D3DContext& ctx, bool bBegin) {
    ReadForceSwTnL(ctx);
    if (!bBegin && ctx.antiAlias.dwAntiAliasResult != 0) ResolveAntiAliasBuffer(ctx);
    ctx.bInScene = bBegin;
}
