#include "d3d/state_blocks.h"

// TODO: state blocks. Nothing is ever recorded.

void DestroyStateBlockTable(StateBlockTable&) {}

void BeginStateBlock(StateBlockTable&, DWORD, DWORD) {}

void EndStateBlock(StateBlockTable&, DWORD) {}

void DeleteStateBlock(StateBlockTable&, DWORD) {}

void ExecuteStateBlock(D3DContext&, DWORD) {}

void CaptureStateBlock(D3DContext&, DWORD) {}

void RecordRenderState(StateBlockTable&, const D3DHAL_DP2RENDERSTATE&) {}

void RecordTextureStageState(StateBlockTable&, const D3DHAL_DP2TEXTURESTAGESTATE&) {}

void RecordViewport(StateBlockTable&, const D3DHAL_DP2VIEWPORTINFO&) {}

void RecordZRange(StateBlockTable&, const D3DHAL_DP2ZRANGE&) {}

void RecordMaterial(StateBlockTable&, const D3DMATERIAL7&) {}

void RecordLight(StateBlockTable&, const D3DHAL_DP2SETLIGHT&, const D3DLIGHT7*) {}

void RecordTransform(StateBlockTable&, const D3DHAL_DP2SETTRANSFORM&) {}

void RecordClipPlane(StateBlockTable&, const D3DHAL_DP2SETCLIPPLANE&) {}

void RecordStreamSource(StateBlockTable&, const D3DHAL_DP2SETSTREAMSOURCE&) {}

void RecordIndices(StateBlockTable&, const D3DHAL_DP2SETINDICES&) {}

void RecordVertexShader(StateBlockTable&, const D3DHAL_DP2VERTEXSHADER&) {}

void RecordShaderConstants(StateBlockTable&, DWORD, std::span<const Vector4>) {}
