#include "d3d/stream_draw.h"

#include <algorithm>
#include <span>

#include "d3d/context.h"

namespace {

// Far beyond any buffer, and far from overflowing when a few such distances are added.
constexpr LONGLONG kFar = LONGLONG{1} << 40;

// Both numbers are below 2^32, so the product is exact before it is cut to kFar.
LONGLONG Distance(LONGLONG llCount, ULONG cjEach) {
    const ULONGLONG ullMagnitude = llCount < 0 ? 0 - static_cast<ULONGLONG>(llCount) : llCount;
    const LONGLONG llDistance = std::min<ULONGLONG>(std::min<ULONGLONG>(ullMagnitude, kFar) * cjEach, kFar);
    return llCount < 0 ? -llDistance : llDistance;
}

// The chip and the copiers read whole dwords, and an index of its own width.
bool IsInside(LONGLONG llFirst, LONGLONG llEnd, ULONG cbSize, ULONG cjAlignment) {
    return llFirst >= 0 && llEnd <= cbSize && llFirst % cjAlignment == 0;
}

// Vertex 0 itself may lie outside the buffer.
const BYTE* Advanced(const BYTE* pj, LONGLONG llBytes) {
    return reinterpret_cast<const BYTE*>(reinterpret_cast<ULONG_PTR>(pj) + static_cast<ULONG_PTR>(llBytes));
}

// The buffer's own record, when the chip may read the vertices where they lie.
D3DBufferRecord* ChipReadableBuffer(const D3DContext& ctx, const BufferView& view) {
    const D3DSurfaceRecord* const pSurface = ctx.shaders.stream.pSurface;
    return view.dwChipAddr && pSurface ? pSurface->pBufferPrivate : nullptr;
}

template <typename Index>
bool AreIndicesInside(const void* pvIndices, ULONG cIndices, ULONG iMinIndex, ULONG cIndexed) {
    const std::span indices{static_cast<const Index*>(pvIndices), cIndices};
    return std::ranges::all_of(indices, [&](ULONG iVertex) { return iVertex - iMinIndex < cIndexed; });
}

struct IndexList {
    const void* pvFirst;
    IndexWidth width;
};

std::optional<IndexList> ResolveIndexList(const D3DContext& ctx, const StreamDraw& draw) {
    const std::optional<BufferView> view = ResolveIndices(ctx);
    if (!view || (view->dwStride != sizeof(WORD) && view->dwStride != sizeof(DWORD))) return {};

    const LONGLONG llFirst = Distance(draw.iStartIndex, view->dwStride) + draw.cjIndexBytes;
    const LONGLONG llEnd = llFirst + Distance(draw.cElements, view->dwStride);
    if (!IsInside(llFirst, llEnd, view->cbSize, view->dwStride)) return {};

    const IndexList list{view->pData + llFirst, IndexWidth{view->dwStride}};
    const auto cIndices = static_cast<ULONG>(draw.cElements);
    const bool bInside = list.width == IndexWidth::Bits32
                             ? AreIndicesInside<DWORD>(list.pvFirst, cIndices, draw.iMinIndex, draw.cIndexed)
                             : AreIndicesInside<WORD>(list.pvFirst, cIndices, draw.iMinIndex, draw.cIndexed);
    if (!bInside) return {};
    return list;
}

}  // namespace

std::optional<StreamRange> ResolveStreamDraw(const D3DContext& ctx, const StreamDraw& draw,
                                             VertexFootprint footprint) {
    const ULONG iFirstUsed = draw.bIndexed ? draw.iMinIndex : 0;
    const ULONGLONG cUsed = draw.bIndexed ? draw.cIndexed : draw.cElements;
    if (draw.cElements == 0 || cUsed == 0 || footprint.cjStride == 0 || footprint.cjVertex == 0) return {};

    const std::optional<BufferView> view = ResolveStream(ctx);
    if (!view) return {};

    // The last vertex need not be followed by a whole stride.
    const LONGLONG llVertex0 = Distance(draw.llVertex0, footprint.cjStride) + draw.llVertexBytes;
    const LONGLONG llFirst = llVertex0 + Distance(iFirstUsed, footprint.cjStride);
    const LONGLONG llEnd = llFirst + Distance(cUsed - 1, footprint.cjStride) + footprint.cjVertex;
    if (!IsInside(llFirst, llEnd, view->cbSize, sizeof(DWORD))) return {};

    StreamRange range{
        .pjVertex0 = Advanced(view->pData, llVertex0),
        .dwChipVertex0 = 0,
        .pBuffer = ChipReadableBuffer(ctx, *view),
        .iFirstUsed = iFirstUsed,
        .cUsed = static_cast<ULONG>(cUsed),
        .pvIndices = nullptr,
        .indexWidth = IndexWidth::Bits16,
    };
    if (range.pBuffer) range.dwChipVertex0 = view->dwChipAddr + static_cast<DWORD>(llVertex0);
    if (!draw.bIndexed) return range;

    const std::optional<IndexList> indices = ResolveIndexList(ctx, draw);
    if (!indices) return {};
    range.pvIndices = indices->pvFirst;
    range.indexWidth = indices->width;
    return range;
}
