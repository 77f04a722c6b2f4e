// What a DirectX 8 context has on top of the fixed functions: vertex shaders and their constants, one vertex
// stream and one index buffer.
#pragma once

#include <optional>
#include <span>

#include "d3d/capacity.h"
#include "d3d/matrix.h"
#include "platform/d3d_commands.h"

struct D3DContext;
struct D3DSurfaceRecord;
struct MicrocodeRecord;
struct VertexShaderRecord;

// Stream 0, the only one. It is bound either to a buffer's surface record or to vertices in user memory; with
// neither there is no stream. Which of the two is kept apart from the address, which an application gives.
struct StreamBinding {
    DWORD dwHandle;
    D3DSurfaceRecord* pSurface;  // a vertex buffer, or null
    const BYTE* pUserData;       // vertex 0 in user memory, or null; good for one DrawPrimitives2 call
    ULONG cUserVertices;         // that user memory holds
    DWORD dwStride;              // bytes per vertex
    bool bUserMemory;            // bound by SETSTREAMSOURCEUM, so each call brings its own vertices
};

struct IndexBinding {
    DWORD dwHandle;
    D3DSurfaceRecord* pSurface;  // an index buffer, or null
    DWORD dwStride;              // bytes per index as the application gave it; only 2 and 4 are drawn
};

// Where a draw finds its vertices or indices, checked once for all routes. The chip address is 0 when the
// data must be copied into the command stream; otherwise the chip reads it where it lies.
struct BufferView {
    const BYTE* pData;
    DWORD dwChipAddr;
    ULONG cbSize;  // bytes from pData on that belong to the buffer
    DWORD dwStride;
};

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

// Empty when nothing is bound, or the binding leads to no data.
std::optional<BufferView> ResolveStream(const D3DContext& ctx);
std::optional<BufferView> ResolveIndices(const D3DContext& ctx);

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

// The chip draws no patches.
void DrawRectPatch(D3DContext& ctx, const D3DHAL_DP2DRAWRECTPATCH& patch);

void SetStreamSource(D3DContext& ctx, const D3DHAL_DP2SETSTREAMSOURCE& source);
void SetIndices(D3DContext& ctx, const D3DHAL_DP2SETINDICES& indices);

// The vertices are those of the present DrawPrimitives2 call, or null.
void SetUserStreamSource(D3DContext& ctx, const D3DHAL_DP2SETSTREAMSOURCEUM& source, const BYTE* pjVertices,
                         ULONG cVertices);

// When the record stops being a buffer, or its table goes.
void ForgetStreamSurface(Dx8ShaderState& state, const D3DSurfaceRecord& record);
void ForgetStreamSurfaces(Dx8ShaderState& state);

// User memory is good for one call only, so every call begins by giving its own to a stream that is bound so.
void RenewUserStream(D3DContext& ctx, const BYTE* pjVertices, ULONG cVertices);
