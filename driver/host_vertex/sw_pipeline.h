// The software pipeline, which transforms, lights and clips on the host and sends finished screen vertices:
// its records in a context, its life cycle, and the setters of its mirror.
#pragma once

#include "d3d/fvf.h"
#include "host_vertex/fog.h"
#include "host_vertex/lighting.h"
#include "host_vertex/sw_state.h"
#include "host_vertex/transform_state.h"

struct Aligned16Block;
struct D3DContext;

// The vertices, and the primitives, of a batch.
constexpr ULONG kBatchCapacity = 0x10000;

struct SwTnLBatch {
    bool bReady;
    const BYTE* pVertices;
    ULONG dwVertexCount;       // one past the last record that is marked
    SwTnLVertex* pVertexArea;  // record i is for input vertex i
    bool* pScratch;            // for each primitive, whether all its vertices exist
    Aligned16Block* pVertexBlock;
    Aligned16Block* pScratchBlock;
};

struct SoftwarePipeline {
    SwTnLState state;
    SwTnLBatch batch;
    SwTnLMatrices matrices;
    SwTnLParams params;
    SwTnLFog fog;
    SwTnLLighting lighting;
    SwTnLPipe pipe;
    FvfLayout format;
    SwTnLVertexWork work;
};

// Each is undone by the one below it, which also takes a context for which it failed or never ran.
bool SwTnLCreateState(D3DContext& ctx);
void SwTnLDestroyState(D3DContext& ctx);
bool SwTnLInit(D3DContext& ctx);
void SwTnLFree(D3DContext& ctx);

// Chooses between this pipeline and the vertex engine, by the registry.
void ReadForceSwTnL(D3DContext& ctx);

// What these cannot take has no effect: an index that is too high or was not created, or a ninth light.
void SwTnLCreateLight(D3DContext& ctx, DWORD dwIndex);
void SwTnLSetLight(D3DContext& ctx, DWORD dwIndex, DWORD dwDataType, const D3DLIGHT7* pLight);
void SwTnLSetMaterial(D3DContext& ctx, const D3DMATERIAL7& material);
void SwTnLSetTransform(D3DContext& ctx, DWORD dwType, const D3DMATRIX& matrix);

// Of SwTnLState::dwVertexFormat. The result is the size of a vertex in bytes.
ULONG SwTnLDecodeFVF(D3DContext& ctx);

// Once for each batch: brings everything that is derived from the mirror up to date.
void SwTnLValidate(D3DContext& ctx);
// Ends what one validation tells its later steps.
void SwTnLResetMatrixFlags(D3DContext& ctx);

Vector4 SwTnLTransformVec4(const Vector4& vector, const D3DMATRIX& matrix);

// By the upper three rows and columns; w is 0.
Vector4 SwTnLTransformVec3(const D3DVECTOR& vector, const D3DMATRIX& matrix);
