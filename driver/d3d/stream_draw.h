// Where a draw of the DirectX 8 commands finds its vertices and indices. Every route asks here, and draws
// only what lies wholly inside the buffers that are bound; the numbers of a record come from the
// application, so none of them is trusted on its own.
#pragma once

#include <optional>

#include "d3d/primitive.h"
#include "platform/types.h"

struct D3DBufferRecord;
struct D3DContext;

// A record of any of the commands, in one form. Vertex 0 is the one that index 0 names, or for a draw
// without indices the first that it draws.
struct StreamDraw {
    ULONGLONG cElements = 0;     // vertices, or entries of the index list, that the primitives take
    LONGLONG llVertex0 = 0;      // vertex 0, in vertices from the start of the stream
    LONGLONG llVertexBytes = 0;  // and in bytes on top of that
    bool bIndexed = false;
    ULONG iMinIndex = 0;  // the lowest index, and the number of vertices from it that the indices may name
    ULONG cIndexed = 0;
    ULONG iStartIndex = 0;   // the first entry of the index list, in entries
    ULONG cjIndexBytes = 0;  // and in bytes on top of that
};

// How the vertices are read: one every cjStride bytes, and cjVertex bytes of each.
struct VertexFootprint {
    ULONG cjStride;
    ULONG cjVertex;
};

struct StreamRange {
    const BYTE* pjVertex0;     // which may lie outside the buffer when the lowest index is not 0
    DWORD dwChipVertex0;       // 0 when the vertices must be copied into the stream
    D3DBufferRecord* pBuffer;  // the driver's own, if the chip reads the vertices itself
    ULONG iFirstUsed;          // the lowest vertex that the record uses, from vertex 0
    ULONG cUsed;               // and how many from there
    const void* pvIndices;     // the record's first entry
    IndexWidth indexWidth;

    // Counted from vertex 0: all that the record may use lies below this.
    ULONG VertexLimit() const { return iFirstUsed + cUsed; }
};

// Empty when nothing is bound, when a vertex or an entry of the index list lies outside its buffer, or when
// an index leaves the range that the record gives. The indices are read once.
std::optional<StreamRange> ResolveStreamDraw(const D3DContext& ctx, const StreamDraw& draw,
                                             VertexFootprint footprint);
