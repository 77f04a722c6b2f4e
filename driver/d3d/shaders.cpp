#include "d3d/shaders.h"

#include "core/cpu.h"

bool ResetDx8ShaderState(Dx8ShaderState& state) {
    state.pShaderList = state.pCurrentShader = nullptr;
    state.dwCurrentHandle = 0;
    state.flCpuFeatures = DetectCpuFeatures();
    return true;
}

// TODO: vertex shaders, streams and indices.

bool CreateVertexShader(D3DContext&, DWORD, std::span<const DWORD>, std::span<const DWORD>) {
    return {};
}

void DeleteVertexShader(D3DContext&, DWORD) {}

void FreeVertexShaders(D3DContext&) {}

void SetVertexShader(D3DContext&, DWORD) {}

void SetVertexShaderConstant(D3DContext&, DWORD, std::span<const Vector4>) {}

const MicrocodeRecord* GetShaderProgram(const VertexShaderRecord*) {
    return {};
}

void SetStreamSource(D3DContext&, const D3DHAL_DP2SETSTREAMSOURCE&) {}

void SetIndices(D3DContext&, const D3DHAL_DP2SETINDICES&) {}

void SetUserStreamSource(D3DContext&, const D3DHAL_DP2SETSTREAMSOURCEUM&, const BYTE*, ULONG) {}

void RenewUserStream(D3DContext&, const BYTE*, ULONG) {}

std::optional<BufferView> ResolveStream(const D3DContext&) {
    return {};
}

std::optional<BufferView> ResolveIndices(const D3DContext&) {
    return {};
}
