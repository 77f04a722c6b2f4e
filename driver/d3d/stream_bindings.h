// The vertex stream and the index buffer that a DirectX 8 context draws from, as the runtime binds them, and
// where a draw finds their bytes. Only stream 0 exists.
#pragma once

#include <optional>

#include "platform/d3d_commands.h"

struct D3DContext;
struct D3DSurfaceRecord;
struct Dx8ShaderState;

// It is bound either to a buffer's surface record or to vertices in user memory; with neither there is no
// stream. Which of the two is kept apart from the address, which an application gives.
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

// Empty when nothing is bound, or the binding leads to no data.
std::optional<BufferView> ResolveStream(const D3DContext& ctx);
std::optional<BufferView> ResolveIndices(const D3DContext& ctx);

void SetStreamSource(D3DContext& ctx, const D3DHAL_DP2SETSTREAMSOURCE& source);
void SetIndices(D3DContext& ctx, const D3DHAL_DP2SETINDICES& indices);

// The vertices are those of the present DrawPrimitives2 call, or null.
void SetUserStreamSource(D3DContext& ctx, const D3DHAL_DP2SETSTREAMSOURCEUM& source, const BYTE* pjVertices,
                         ULONG cVertices);

// User memory is good for one call only, so every call begins by giving its own to a stream that is bound so.
void RenewUserStream(D3DContext& ctx, const BYTE* pjVertices, ULONG cVertices);

// When the record stops being a buffer, or its table goes.
void ForgetStreamSurface(Dx8ShaderState& state, const D3DSurfaceRecord& record);
void ForgetStreamSurfaces(Dx8ShaderState& state);

// The chip draws no patches.
void DrawRectPatch(D3DContext& ctx, const D3DHAL_DP2DRAWRECTPATCH& patch);
