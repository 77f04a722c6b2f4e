/*
 * Stores what stream 0 and the index list are bound to in ctx.shaders, and turns a binding into a
 * view of bytes when a draw asks. The setters keep handle, record and stride without judging them,
 * and the resolvers read the record again each time, so a change to its buffer after binding is
 * seen. The bindings hold bare pointers: a record must be forgotten before it goes, and user
 * vertices renewed before a draw resolves them.
 */
#include "d3d/stream_bindings.h"

#include <algorithm>
#include <limits>

#include "d3d/buffers.h"
#include "d3d/context.h"

namespace {

// The bytes from `pj` on hold so many elements of `cjStride`; none when that cannot be memory.
std::optional<BufferView> ViewOf(const BYTE* pj, DWORD dwChipAddr, ULONGLONG cjSize, DWORD cjStride) {
    // The size comes in 64 bits because count times stride can pass 32: 0x10000 vertices of
    // 0x10000 bytes make 2^32, which a ULONG would cut to 0.
    if (!pj || cjSize > std::numeric_limits<ULONG>::max()) return {};
    return BufferView{pj, dwChipAddr, static_cast<ULONG>(cjSize), cjStride};
}

// The driver's own buffer is reached where the chip reads it; any other only by the processor.
std::optional<BufferView> ViewOfBuffer(const D3DSurfaceRecord* pSurface, DWORD cjStride) {
    if (!pSurface || !pSurface->fpBuffer) return {};
    if (const D3DBufferRecord* const pOwn = pSurface->pBufferPrivate) {
        // The smaller size bounds the view: with cjBuffer 4096 and dwSize 1024 it ends at 1024.
        return ViewOf(pOwn->pData, pOwn->dwChipAddr, std::min(pSurface->cjBuffer, pOwn->dwSize), cjStride);
    }
    return ViewOf(pSurface->fpBuffer, 0, pSurface->cjBuffer, cjStride);
}

}  // namespace

void DrawRectPatch(D3DContext&, const D3DHAL_DP2DRAWRECTPATCH&) {}

void SetStreamSource(D3DContext& ctx, const D3DHAL_DP2SETSTREAMSOURCE& source) {
    if (source.dwStream != 0) return;
    ctx.shaders.stream = {
        source.dwVBHandle, ctx.FindSurface(source.dwVBHandle), nullptr, 0, source.dwStride, false};
}

void SetIndices(D3DContext& ctx, const D3DHAL_DP2SETINDICES& indices) {
    ctx.shaders.indices = {
        .dwHandle = indices.dwVBHandle,
        .pSurface = ctx.FindSurface(indices.dwVBHandle),
        .dwStride = indices.dwStride,
    };
}

void SetUserStreamSource(D3DContext& ctx, const D3DHAL_DP2SETSTREAMSOURCEUM& source, const BYTE* pjVertices,
                         ULONG cVertices) {
    if (source.dwStream != 0) return;
    ctx.shaders.stream = {0, nullptr, pjVertices, cVertices, source.dwStride, true};
}

void RenewUserStream(D3DContext& ctx, const BYTE* pjVertices, ULONG cVertices) {
    StreamBinding& stream = ctx.shaders.stream;
    if (!stream.bUserMemory) return;
    // Handle and stride stay as they were bound; only the memory changes from call to call.
    stream.pUserData = pjVertices;
    stream.cUserVertices = cVertices;
}

void ForgetStreamSurface(Dx8ShaderState& state, const D3DSurfaceRecord& record) {
    // The handle stays, but the stream resolves to nothing until it is bound again.
    if (state.stream.pSurface == &record) state.stream.pSurface = nullptr;
    if (state.indices.pSurface == &record) state.indices.pSurface = nullptr;
}

void ForgetStreamSurfaces(Dx8ShaderState& state) {
    state.stream.pSurface = nullptr;
    state.indices.pSurface = nullptr;
}

std::optional<BufferView> ResolveStream(const D3DContext& ctx) {
    const StreamBinding& stream = ctx.shaders.stream;
    if (!stream.bUserMemory) return ViewOfBuffer(stream.pSurface, stream.dwStride);
    return ViewOf(stream.pUserData, 0, ULONGLONG{stream.cUserVertices} * stream.dwStride, stream.dwStride);
}

std::optional<BufferView> ResolveIndices(const D3DContext& ctx) {
    const IndexBinding& indices = ctx.shaders.indices;
    return ViewOfBuffer(indices.pSurface, indices.dwStride);
}
