// One DrawPrimitives2 call and one of its commands, as the handlers see them. The interpreter measures a
// command against the buffer before its handler runs, so no handler checks for the end.
#pragma once

#include <span>

#include "platform/d3d.h"

struct D3DBufferRecord;
struct D3DContext;

// The vertices from which the DirectX 7 commands draw.
struct VertexSource {
    const BYTE* pjFirst;
    DWORD dwChipAddr;
    D3DBufferRecord* pBuffer;  // null unless the chip can fetch them itself
    ULONG cVertices;
    DWORD dwFVF;
    ULONG cjStride;  // 0 when the call has nothing to draw from
};

struct Dp2Call {
    D3DContext& ctx;
    const D3DNTHAL_DRAWPRIMITIVES2DATA& data;
    VertexSource vertices;

    // Null unless the call's vertices are in user memory.
    const BYTE* UserVertices() const {
        return data.dwFlags & D3DHALDP2_USERMEMVERTICES ? static_cast<const BYTE*>(data.lpVertices) : nullptr;
    }
};

struct Dp2Command {
    ULONG cItems;  // records or primitives
    const BYTE* pjBody;

    template <typename Record>
    const Record& At(ULONG cjOffset = 0) const {
        return *reinterpret_cast<const Record*>(pjBody + cjOffset);
    }

    template <typename Record>
    std::span<const Record> Records(ULONG cjOffset = 0) const {
        return {reinterpret_cast<const Record*>(pjBody + cjOffset), cItems};
    }
};

// How a command's body is measured and carried out. Measuring reads no more than the bytes that are left;
// any greater result says that the command does not fit.
struct Dp2Handler {
    ULONGLONG (*Measure)(const Dp2Call&, const Dp2Command&, ULONG cjLeft);
    HRESULT (*Run)(Dp2Call&, const Dp2Command&);
};

// Dp2Row::flTraits.
namespace dp2 {
constexpr FLONG kDraws = 0x1;         // skipped while the context has no target
constexpr FLONG kOnce = 0x2;          // acts outside the context's record, so a replay must not repeat it
constexpr FLONG kSteersReplay = 0x4;  // may begin or end the replay
}  // namespace dp2

struct Dp2Row {
    DWORD dwOperation;
    Dp2Handler handler;
    FLONG flTraits = 0;
};

// Null for a command that only the runtime knows.
const Dp2Row* FindDp2Row(BYTE bCommand);
