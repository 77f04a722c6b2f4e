// State blocks: sets of states that are recorded in place of being applied, and executed or captured later.
#pragma once

#include <span>

#include "d3d/matrix.h"
#include "platform/d3d_commands.h"

struct D3DContext;
struct StateBlock;

// All zeros is a table without blocks.
// TODO: the slots that find a block by its handle.
struct StateBlockTable {
    DWORD dwRecordingCount;
    StateBlock* pRecording;

    bool IsRecording() const { return dwRecordingCount != 0; }
};

void DestroyStateBlockTable(StateBlockTable& table);

void BeginStateBlock(StateBlockTable& table, DWORD dwHandle, DWORD dwType);
void EndStateBlock(StateBlockTable& table, DWORD dwHandle);
void DeleteStateBlock(StateBlockTable& table, DWORD dwHandle);
void ExecuteStateBlock(D3DContext& ctx, DWORD dwHandle);
void CaptureStateBlock(D3DContext& ctx, DWORD dwHandle);

// They take the records as the application sent them, unchecked.
void RecordRenderState(StateBlockTable& table, const D3DHAL_DP2RENDERSTATE& state);
void RecordTextureStageState(StateBlockTable& table, const D3DHAL_DP2TEXTURESTAGESTATE& state);
void RecordViewport(StateBlockTable& table, const D3DHAL_DP2VIEWPORTINFO& viewport);
void RecordZRange(StateBlockTable& table, const D3DHAL_DP2ZRANGE& range);
void RecordMaterial(StateBlockTable& table, const D3DMATERIAL7& material);
void RecordLight(StateBlockTable& table, const D3DHAL_DP2SETLIGHT& change, const D3DLIGHT7* pLight);
void RecordTransform(StateBlockTable& table, const D3DHAL_DP2SETTRANSFORM& transform);
void RecordClipPlane(StateBlockTable& table, const D3DHAL_DP2SETCLIPPLANE& plane);
void RecordStreamSource(StateBlockTable& table, const D3DHAL_DP2SETSTREAMSOURCE& source);
void RecordIndices(StateBlockTable& table, const D3DHAL_DP2SETINDICES& indices);
void RecordVertexShader(StateBlockTable& table, const D3DHAL_DP2VERTEXSHADER& shader);
void RecordShaderConstants(StateBlockTable& table, DWORD iFirst, std::span<const Vector4> constants);
