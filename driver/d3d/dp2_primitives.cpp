/*
 * Carries out the DirectX 7 style draws of a command buffer. MeasureDraw tells the interpreter how
 * long a command is; RunDraw then prepares the vertex format and the primitive mode, decodes the
 * command into a Draw, and sends it to the software pipeline or to the chip. Vertices come from
 * the call's VertexSource or lie inline behind the header. The chip path checks ranges and indices
 * before it emits, while the host path is handed the number of vertices that it may read. Points
 * take their own route, as one command holds several runs.
 */
#include "d3d/dp2_primitives.h"

#include <algorithm>

#include "chip/combiner.h"
#include "core/stream_writer.h"
#include "d3d/context.h"
#include "d3d/draw.h"
#include "host_vertex/drawers.h"

namespace {

// Lines have no texture, and would come out wrong with the stages' own combiner words.
constexpr ULONG kLineCombiner = combine_color::kResultIsProduct;

// A command's primitives, and how many vertices there are from the first that it may use.
struct Draw {
    PrimitiveKind kind;
    PrimitiveBatch batch;
    ULONG cAvailable;
    // False when the command's start vertex lay beyond the source and was pulled back to the last
    // one.
    bool bStartInside;
};

HRESULT ResultOf(bool bDrawn) {
    return bDrawn ? DD_OK : D3DERR_COMMAND_UNPARSED;
}

bool HasEdgeFlags(DrawLayout layout) {
    return layout.place == VertexPlace::Inline && layout.kind == PrimitiveKind::TriangleFan;
}

// What lies between the header and the indices or the inline vertices.
ULONG PrefixBytes(const Dp2Command& command, DrawLayout layout) {
    if (layout.place == VertexPlace::FromZero) return 0;
    if (layout.place == VertexPlace::FromStart) return sizeof(D3DHAL_DP2STARTVERTEX);

    const ULONG_PTR ulBody = reinterpret_cast<ULONG_PTR>(command.pjBody);
    const ULONG cjFlags = HasEdgeFlags(layout) ? sizeof(D3DHAL_DP2TRIANGLEFAN_IMM) : 0;
    // The padding depends on the address, not on the offset in the buffer. A body at 0x1002 has a
    // prefix of 2 bytes; with 4 bytes of edge flags the data starts at 0x1008, a prefix of 6.
    return AlignUp(ulBody + cjFlags, sizeof(DWORD)) - ulBody;
}

PrimitiveBatch BatchFrom(const VertexSource& source, ULONG iFirst, ULONG cPrimitives) {
    // The pointer and the chip address move together: vertex 10 at a stride of 32 lies 320 bytes
    // in. The chip address means something only while the source has a buffer.
    const ULONG cjSkipped = iFirst * source.cjStride;
    return {source.pjFirst + cjSkipped, source.dwChipAddr + cjSkipped, nullptr, cPrimitives, source.pBuffer};
}

Draw DecodeDraw(const VertexSource& source, const Dp2Command& command, DrawLayout layout) {
    const BYTE* const pjData = command.pjBody + PrefixBytes(command, layout);
    if (layout.place == VertexPlace::Inline) {
        const ULONG cVertices = ShapeOf(layout.kind).ElementCount(command.cItems);
        // MeasureDraw has already matched these vertices against the buffer, so the command has
        // just as many as it needs.
        return {layout.kind, {pjData, 0, nullptr, command.cItems, nullptr}, cVertices, true};
    }

    const ULONG iStart =
        layout.place == VertexPlace::FromStart ? command.At<D3DHAL_DP2STARTVERTEX>().wVStart : 0;
    // Keeps the first vertex within the source. With 100 vertices and a start of 120 it becomes
    // 99, leaving one available and bStartInside false. An empty source is handled apart, since 0
    // - 1 would wrap.
    const ULONG iFirst = source.cVertices == 0 ? 0 : std::min(iStart, source.cVertices - 1);
    Draw draw{layout.kind, BatchFrom(source, iFirst, command.cItems), source.cVertices - iFirst,
              iStart < source.cVertices};
    if (ShapeOf(layout.kind).bIndexed) draw.batch.pIndices = pjData;
    return draw;
}

bool AreIndicesInside(const Draw& draw) {
    if (draw.kind == PrimitiveKind::IndexedTriangleList) {
        // This kind stores its indices in records with a member for each corner, so it cannot be
        // scanned as plain words like the others.
        const std::span triangles{static_cast<const D3DHAL_DP2INDEXEDTRIANGLELIST*>(draw.batch.pIndices),
                                  draw.batch.dwCount};
        return std::ranges::all_of(triangles, [&](const auto& triangle) {
            return std::max({triangle.wV1, triangle.wV2, triangle.wV3}) < draw.cAvailable;
        });
    }
    const ULONG cIndices = ShapeOf(draw.kind).ElementCount(draw.batch.dwCount);
    const std::span indices{static_cast<const WORD*>(draw.batch.pIndices), cIndices};
    // Indices count from the batch's first vertex: with 10 available, 9 passes and 10 does not. An
    // empty list passes.
    return std::ranges::all_of(indices, [&](WORD iVertex) { return iVertex < draw.cAvailable; });
}

void DrawOnHost(D3DContext& ctx, const Draw& draw) {
    const PrimitiveShape& shape = ShapeOf(draw.kind);
    // Indices may reach any available vertex, so an indexed draw passes them all. Otherwise the
    // number is what the primitives need, cut to what there is: a list of 10 triangles needs 30
    // vertices, but gets 24 if no more are left.
    const ULONG cNeeded = shape.bIndexed ? draw.cAvailable : shape.ElementCount(draw.batch.dwCount);
    SwTnLDrawPrimitives(ctx, draw.kind,
                        {draw.batch.pVertices, std::min(cNeeded, draw.cAvailable), draw.batch.dwCount,
                         draw.batch.pIndices, IndexWidth::Bits16});
}

// Bad indices only lose their command, whereas a bad range ends the call.
bool DrawOnChip(D3DContext& ctx, const Draw& draw) {
    const PrimitiveShape& shape = ShapeOf(draw.kind);
    // Bad indices yield true, so the walk goes on without this draw. False makes RunDraw return an
    // error, which ends the walk.
    if (shape.bIndexed) return !AreIndicesInside(draw) || EmitBatch(ctx, draw.kind, draw.batch);
    return draw.bStartInside && shape.ElementCount(draw.batch.dwCount) <= draw.cAvailable &&
           EmitBatch(ctx, draw.kind, draw.batch);
}

bool DrawOnEither(D3DContext& ctx, const Draw& draw) {
    if (!ctx.bSwTnL) return DrawOnChip(ctx, draw);
    DrawOnHost(ctx, draw);
    return true;
}

// The runtime sends what is left of a clipped triangle this way; the flags hide the edges that the cut made.
bool DrawEdgedFan(D3DContext& ctx, const Draw& draw, DWORD dwEdgeFlags) {
    ctx.dwImmEdgeFlags = dwEdgeFlags;
    if (ctx.bSwTnL) {
        // Set for this one draw, so that later fans in the software pipeline do not pick up its
        // edge flags.
        ctx.sw.pipe.bFanEdgeFlags = true;
        DrawOnHost(ctx, draw);
        ctx.sw.pipe.bFanEdgeFlags = false;
        return true;
    }
    if ((ctx.hw.dwModeWord & mode_word::kFillMask) == D3DFILL_WIREFRAME && !ctx.ve.bVeTnL) {
        EmitFanOutline(ctx, draw.batch);
        return true;
    }

    DeriveTextureState(ctx);
    // Does without EmitBatch because the form has to be changed before the table slot is worked
    // out from it. The range needs no test here, as the vertices are inline and already measured.
    EmitForm form = ChooseEmitForm(ctx, draw.kind, draw.batch, IndexWidth::Bits16);
    form.bNative = ctx.ve.keyA.bGouraud;  // also in wireframe, unlike any other fan
    return PrimitiveEmitTable[PrimitiveEmitSlot(draw.kind, form)](ctx, draw.batch);
}

void EmitLineModeRegisters(D3DContext& ctx) {
    StreamWriter out{*ctx.pCmdStream};
    // Written straight to the stream, past the context's register images, so RunDraw has to mark
    // the pixel state dirty afterwards.
    out.Packet<Reg::Combiner0, Reg::Combiner1>(kLineCombiner, kLineCombiner);
    out.Submit();
}

bool BeginDraw(Dp2Call& call, PrimitiveClass primitiveClass) {
    // A zero stride means that the call has no vertices in a drawable format; the caller turns
    // false into an error for this command.
    if (call.vertices.cjStride == 0) return false;

    // A DirectX 8 draw in the same buffer may have left a format of another size behind.
    UseVertexFormat(call.ctx, call.vertices.dwFVF);
    if (primitiveClass == PrimitiveClass::Lines) EmitLineModeRegisters(call.ctx);
    SelectPrimitiveMode(call.ctx, primitiveClass);
    return true;
}

}  // namespace

ULONGLONG MeasureDraw(const Dp2Call& call, const Dp2Command& command, DrawLayout layout) {
    const PrimitiveShape& shape = ShapeOf(layout.kind);
    const ULONG cjIndex = shape.bIndexed ? sizeof(WORD) : 0;
    // Inline data is counted in whole vertices and indexed data in words; other draws have only
    // their prefix. An inline fan of 2 triangles with a stride of 32 takes 4 vertices, 128 bytes,
    // plus the prefix. Only the body's address is used here, not its contents.
    const ULONG cjElement = layout.place == VertexPlace::Inline ? call.vertices.cjStride : cjIndex;
    return PrefixBytes(command, layout) + shape.ElementCount(command.cItems) * cjElement;
}

HRESULT RunDraw(Dp2Call& call, const Dp2Command& command, DrawLayout layout) {
    D3DContext& ctx = call.ctx;
    const PrimitiveClass primitiveClass = ShapeOf(layout.kind).primitiveClass;
    if (!BeginDraw(call, primitiveClass)) return D3DERR_COMMAND_UNPARSED;

    const Draw draw = DecodeDraw(call.vertices, command, layout);
    const bool bDrawn = HasEdgeFlags(layout)
                            ? DrawEdgedFan(ctx, draw, command.At<D3DHAL_DP2TRIANGLEFAN_IMM>().dwEdgeFlags)
                            : DrawOnEither(ctx, draw);
    // Done whether or not the draw succeeded, since BeginDraw has replaced the combiner words by
    // then; without it later draws could keep those meant for lines.
    if (primitiveClass == PrimitiveClass::Lines) ctx.hw.dwHwDirty |= HWDIRTY_PIXEL;
    return ResultOf(bDrawn);
}

HRESULT Dp2Points(Dp2Call& call, const Dp2Command& command) {
    if (!BeginDraw(call, PrimitiveClass::Points)) return D3DERR_COMMAND_UNPARSED;

    const VertexSource& source = call.vertices;
    const auto runs = command.Records<D3DHAL_DP2POINTS>();
    if (call.ctx.bSwTnL) {
        SwTnLDrawPoints(call.ctx, runs, source.pjFirst, source.cVertices);
        return DD_OK;
    }
    // Stops at the first run that is out of range or cannot be emitted; the runs before it have
    // already been sent.
    return ResultOf(std::ranges::all_of(runs, [&](const D3DHAL_DP2POINTS& run) {
        // The start is tested first so that the subtraction cannot wrap. With 100 vertices and a
        // start of 90, a count of 10 passes and 11 fails.
        return run.wVStart < source.cVertices && run.wCount <= source.cVertices - run.wVStart &&
               EmitBatch(call.ctx, PrimitiveKind::Points, BatchFrom(source, run.wVStart, run.wCount));
    }));
}
