// What a DirectX 8 context has on top of the fixed functions: vertex shaders and their constants, and the
// bindings of its stream and its index buffer.
#pragma once

#include <span>

#include "d3d/capacity.h"
#include "d3d/matrix.h"
#include "d3d/stream_bindings.h"
#include "platform/d3d_commands.h"

struct D3DContext;
struct MicrocodeRecord;
struct VertexShaderRecord;

// All zeros is the state of a new context.
struct Dx8ShaderState {
    bool bShaderOutput;  // the last draw went through a shader, and left its own vertex layout behind
    Vector4 afConstants[kShaderConstants];
    DWORD adwConstDirty[kShaderConstants / 32];
    VertexShaderRecord* pShaderList;  // the newest first
    DWORD dwShaderCount;              // created so far; deleting one does not lower it
    VertexShaderRecord* pCurrentShader;
    DWORD dwCurrentHandle;
    FLONG flCpuFeatures;  // cpu::, for the shaders compiled for the host
    StreamBinding stream;
    IndexBinding indices;
};

// What the host's processor offers the code of a shader, kept in the bits shader_flag::kHostFeatures.
namespace host_feature {
constexpr DWORD kSse = 0x2;  // and MMX
constexpr DWORD kMmx = 0x4;
constexpr DWORD k3DNow = 0x8;  // with the extensions, and MMX
}  // namespace host_feature

DWORD ShaderHostFeatures(FLONG flCpu);

// For a new context: no shaders, and the processor's features.
bool ResetDx8ShaderState(Dx8ShaderState& state);

// The function is empty for a shader that only declares a fixed-function vertex.
bool CreateVertexShader(D3DContext& ctx, DWORD dwHandle, std::span<const DWORD> declaration,
                        std::span<const DWORD> function);
void DeleteVertexShader(D3DContext& ctx, DWORD dwHandle);
void FreeVertexShaders(D3DContext& ctx);
void SetVertexShader(D3DContext& ctx, DWORD dwHandle);
void SetVertexShaderConstant(D3DContext& ctx, DWORD iFirst, std::span<const Vector4> constants);

// Null for no shader, and for one that runs on the host.
const MicrocodeRecord* GetShaderProgram(const VertexShaderRecord* pShader);

// 0 for no shader.
DWORD GetShaderHandle(const VertexShaderRecord* pShader);

// Runs the current shader's host code over so many vertices of the stream from the first on. False, and
// nothing is written, without such a shader or when the vertices are not all in the stream.
bool ExecuteVertexShader(D3DContext& ctx, void* pvOutput, ULONG iFirst, ULONG cVertices);
