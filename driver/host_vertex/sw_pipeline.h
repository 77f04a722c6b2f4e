// The software pipeline, which transforms, lights and clips on the host and sends finished screen vertices:
// its records in a context, its life cycle, and the setters of its mirror.
#pragma once

#include "host_vertex/sw_state.h"

struct D3DContext;

// SwTnLParams::dwVertexOps.
namespace vertex_op {
constexpr DWORD kPointSize = 0x2000;
}  // namespace vertex_op

// TODO: the work areas, the composed matrices, the parameters of a batch, lighting and the vertex format.
struct SwTnLBatch {
    bool bReady;
};

struct SwTnLParams {
    DWORD dwVertexOps;
};

struct SwTnLPipe {
    bool bFanEdgeFlags;  // the next fan goes by D3DContext::dwImmEdgeFlags
};

struct SoftwarePipeline {
    SwTnLState state;
    SwTnLBatch batch;
    SwTnLParams params;
    SwTnLPipe pipe;
};

// Each is undone by the one below it, which also takes a context for which it failed or never ran.
bool SwTnLCreateState(D3DContext& ctx);
void SwTnLDestroyState(D3DContext& ctx);
bool SwTnLInit(D3DContext& ctx);
void SwTnLFree(D3DContext& ctx);

// Chooses between this pipeline and the vertex engine, by the registry.
void ReadForceSwTnL(D3DContext& ctx);

bool SwTnLCreateLight(D3DContext& ctx, DWORD dwIndex);
bool SwTnLSetLight(D3DContext& ctx, DWORD dwIndex, DWORD dwDataType, const D3DLIGHT7* pLight);
void SwTnLSetMaterial(D3DContext& ctx, const D3DMATERIAL7& material);
void SwTnLSetTransform(D3DContext& ctx, DWORD dwType, const D3DMATRIX& matrix);

// Of SwTnLState::dwVertexFormat. The result is the size of a vertex in bytes.
ULONG SwTnLDecodeFVF(D3DContext& ctx);

Vector4 SwTnLTransformVec4(const Vector4& vector, const D3DMATRIX& matrix);

// By the upper three rows and columns; w is 0.
Vector4 SwTnLTransformVec3(const D3DVECTOR& vector, const D3DMATRIX& matrix);
