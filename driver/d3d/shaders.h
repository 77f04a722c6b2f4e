// What a DirectX 8 context has on top of the fixed functions: vertex shaders and their constants, one vertex
// stream and one index buffer.
#pragma once

#include <span>

#include "d3d/capacity.h"
#include "d3d/matrix.h"
#include "platform/d3d_commands.h"

struct D3DContext;
struct MicrocodeRecord;
struct VertexShaderRecord;

// All zeros is the state of a new context.
// TODO: the stream and index bindings.
struct Dx8ShaderState {
    bool bShaderOutput;  // the last draw went through a shader, and left its own vertex layout behind
    Vector4 afConstants[kShaderConstants];
    DWORD adwConstDirty[kShaderConstants / 32];
    VertexShaderRecord* pShaderList;
    VertexShaderRecord* pCurrentShader;
    DWORD dwCurrentHandle;
    FLONG flCpuFeatures;  // cpu::, for the shaders compiled for the host
};

// For a new context: no shaders, and the processor's features.
bool ResetDx8ShaderState(Dx8ShaderState& state);

// The function is empty for a shader that only declares a fixed-function vertex.
bool CreateVertexShader(D3DContext& ctx, DWORD dwHandle, std::span<const DWORD> declaration,
                        std::span<const DWORD> function);
void DeleteVertexShader(D3DContext& ctx, DWORD dwHandle);
void FreeVertexShaders(D3DContext& ctx);
void SetVertexShader(D3DContext& ctx, DWORD dwHandle);
void SetVertexShaderConstant(D3DContext& ctx, DWORD iFirst, std::span<const Vector4> constants);

// Null for no shader.
const MicrocodeRecord* GetShaderProgram(const VertexShaderRecord* pShader);

void SetStreamSource(D3DContext& ctx, const D3DHAL_DP2SETSTREAMSOURCE& source);
void SetIndices(D3DContext& ctx, const D3DHAL_DP2SETINDICES& indices);

// The vertices are those of the present DrawPrimitives2 call, or null.
void SetUserStreamSource(D3DContext& ctx, const D3DHAL_DP2SETSTREAMSOURCEUM& source, const BYTE* pjVertices,
                         ULONG cVertices);

// User memory is good for one call only, so every call begins by giving its own to a stream that is bound so.
void RenewUserStream(D3DContext& ctx, const BYTE* pjVertices, ULONG cVertices);
