/*
 * Sets up and frees the batch memory of the software vertex pipeline, decides whether a context
 * uses it, and brings its derived state up to date. SwTnLInit sets bReady once both areas exist,
 * and ReadForceSwTnL turns the pipeline on only while that holds. SwTnLValidate then has to run
 * before vertices are processed.
 */
#include "host_vertex/sw_pipeline.h"

#include <utility>

#include "d3d/context.h"
#include "d3d/system_memory.h"
#include "display_config/registry.h"

namespace {

template <typename Record>
bool AllocateArea(Aligned16Block*& pBlock, Record*& pArea) {
    // The block is what gets freed later; pArea is only the aligned address inside it, and keeps
    // its old value on failure.
    pBlock = AllocAligned16(kBatchCapacity * sizeof(Record));
    if (pBlock) pArea = static_cast<Record*>(GetAligned16Ptr(*pBlock));
    return pBlock;
}

void FreeArea(Aligned16Block*& pBlock) {
    if (pBlock) FreeAligned16(std::exchange(pBlock, nullptr));
}

void SwTnLClearDirty(SwTnLState& state) {
    state.dwDirty = state.dwLightingDirty = state.dwLightDirty = state.dwTransformDirty = state.dwWorldDirty =
        0;
}

}  // namespace

bool SwTnLInit(D3DContext& ctx) {
    SoftwarePipeline& sw = ctx.sw;
    SwTnLBatch& batch = sw.batch;
    batch.bReady = false;
    // If the second area fails, the first stays with the batch until SwTnLFree, which skips a null
    // block.
    if (!sw.state.bCreated || !AllocateArea(batch.pVertexBlock, batch.pVertexArea) ||
        !AllocateArea(batch.pScratchBlock, batch.pScratch)) {
        return false;
    }

    MatrixIdentity(sw.matrices.matWorldViewProj);
    sw.pipe.dwPipeFlags |= PIPE_DIFFUSE | PIPE_SPECULAR;
    sw.pipe.bFanEdgeFlags = false;
    sw.params.dwBlendWeights = 0;
    SwTnLInitLighting(sw.lighting);
    SwTnLResetMatrixFlags(ctx);
    batch.bReady = true;
    return true;
}

void SwTnLFree(D3DContext& ctx) {
    SwTnLBatch& batch = ctx.sw.batch;
    batch.bReady = false;
    FreeArea(batch.pVertexBlock);
    FreeArea(batch.pScratchBlock);
}

void ReadForceSwTnL(D3DContext& ctx) {
    DWORD dwForced = 0;
    ReadMiniportRegistryValue(ctx.pPDev->hDriver, "DevAzAriv", "ForceSwTnL", sizeof(dwForced), &dwForced);
    const bool bSwTnL = dwForced != 0 && ctx.sw.batch.bReady;
    // bRecheckSwTnL forces one full refresh even when the answer is the same.
    if (bSwTnL == ctx.bSwTnL && !ctx.bRecheckSwTnL) return;

    ctx.bSwTnL = bSwTnL;
    ctx.bRecheckSwTnL = false;
    UpdateVertexSizeWord(ctx);
    ctx.hw.dwHwDirty = HWDIRTY_ALL;
    ctx.ve.dwDeriveDirty = derive::kAll;
}

ULONG SwTnLDecodeFVF(D3DContext& ctx) {
    SoftwarePipeline& sw = ctx.sw;
    // The dirty bit stays set here, so calls before the next SwTnLValidate decode again. A format
    // of 8 dwords returns 32 bytes.
    if (sw.state.dwDirty & sw_dirty::kVertexFormat) sw.format = DecodeFvf(sw.state.dwVertexFormat);
    return sw.format.cDwords * sizeof(DWORD);
}

void SwTnLResetMatrixFlags(D3DContext& ctx) {
    ctx.sw.matrices.dwMatrixFlags = 0;
}

void SwTnLValidate(D3DContext& ctx) {
    SwTnLDecodeFVF(ctx);
    SwTnLValidateTransformState(ctx);
    SwTnLSetFog(ctx);
    SwTnLValidateLighting(ctx);
    SwTnLResetMatrixFlags(ctx);
    // Cleared only after the steps above, since SwTnLDecodeFVF depends on these bits.
    SwTnLClearDirty(ctx.sw.state);

    // The clippers interpolate the colours as floats.
    ctx.sw.params.dwVertexOps |= vertex_op::kUnpackDiffuse | vertex_op::kUnpackSpecular;
}
