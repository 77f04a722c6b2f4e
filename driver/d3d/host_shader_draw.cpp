#include "d3d/host_shader_draw.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "core/align.h"
#include "core/debug_trace.h"
#include "core/stream_writer.h"
#include "d3d/context.h"
#include "d3d/dx8_draw.h"
#include "d3d/shader_draw.h"
#include "d3d/stream_draw.h"
#include "d3d/system_memory.h"
#include "vertex_engine/shader_record.h"

namespace {

// What one run may hold; a draw without indices that fits one run goes straight into the stream.
constexpr ULONG kMostRunDwords = 0xFF0;
constexpr ULONG kMostIndexedRunDwords = 0x1000;

// A position, two colours and the texture sets: the most that the engine takes from a shader.
constexpr ULONG kMostVertexDwords = output_slot::kCount * kVectorDwords;

// The shader writes whole vectors, which the engine wants on 16-byte boundaries behind the header. This
// command, which changes nothing that is drawn, fills the gap.
constexpr ULONG kVeMiscPadWord = 0xF;
constexpr ULONG kAlignmentPad[] = {VePacketHeader(VePacket::ControlWords, 2), ve_control::kMisc,
                                   kVeMiscPadWord};
constexpr ULONG kVectorAlignment = sizeof(Vector4);
constexpr ULONG kMostPadDwords = 3 * std::size(kAlignmentPad);

// One shader on one stream, and vertices of a size that the engine takes.
const VertexShaderRecord* DrawableShader(const D3DContext& ctx) {
    const VertexShaderRecord* const pShader = ctx.shaders.pCurrentShader;
    if (!pShader || !pShader->pfnExecute || !pShader->pRegisterArea || pShader->dwStreamCount != 1)
        return nullptr;
    const ULONG cDwords = pShader->dwVertexDwords;
    return cDwords != 0 && cDwords <= kMostVertexDwords ? pShader : nullptr;
}

// The shader reads its declared vertex, however far apart the stream's vertices lie.
VertexFootprint FootprintOf(const D3DContext& ctx, const VertexShaderRecord& shader) {
    return {ctx.shaders.stream.dwStride, shader.Streams[0].dwVertexDwords * sizeof(DWORD)};
}

// The shader's results for a whole record, from a 16-byte boundary on.
class ResultBuffer {
public:
    // Fails when the size does not fit the memory, or memory is short.
    bool Allocate(ULONG cVertices, ULONG cVertexDwords) {
        const ULONGLONG cj = ULONGLONG{cVertices} * cVertexDwords * sizeof(DWORD) + kVectorAlignment;
        if (cj > std::numeric_limits<ULONG>::max()) return false;
        pvBlock_.reset(D3DAllocMem(static_cast<ULONG>(cj)));
        if (!pvBlock_) return false;
        pulFirst_ =
            reinterpret_cast<ULONG*>(AlignUp(reinterpret_cast<ULONG_PTR>(pvBlock_.get()), kVectorAlignment));
        return true;
    }

    ULONG* Vertices() const { return pulFirst_; }

private:
    struct Free {
        void operator()(void* pv) const { D3DFreeMem(pv); }
    };
    std::unique_ptr<void, Free> pvBlock_;
    ULONG* pulFirst_ = nullptr;
};

// The shader's code steps by the vertex that it declares; where the stream's vertices lie further apart, or
// closer, it takes them one at a time.
void RunShader(D3DContext& ctx, const VertexShaderRecord& shader, ULONG* pulOutput, ULONG iFirst,
               ULONG cVertices) {
    if (FootprintOf(ctx, shader).cjVertex == ctx.shaders.stream.dwStride) {
        ExecuteVertexShader(ctx, pulOutput, iFirst, cVertices);
        return;
    }
    for (ULONG i = 0; i < cVertices; ++i)
        ExecuteVertexShader(ctx, pulOutput + i * shader.dwVertexDwords, iFirst + i, 1);
}

class HostRunWriter {
public:
    HostRunWriter(D3DContext& ctx, const VertexShaderRecord& shader, const RunShape& shape)
        : out_{*ctx.pCmdStream, stream_tag::kVertexEngine},
          shader_{shader},
          shape_{shape},
          cVertexDwords_{shader.dwVertexDwords} {}

    // The shader writes a single run itself, behind the header.
    void WriteDirect(D3DContext& ctx, ULONG iFirst, ULONG cVertices) {
        const ULONG cDwords = cVertices * cVertexDwords_;
        out_.EnsureRoom((kMostPadDwords + kVeHeaderDwords + cDwords) * sizeof(ULONG));
        ULONG* pul = out_.Position();
        while ((reinterpret_cast<ULONG_PTR>(pul + kVeHeaderDwords)) % kVectorAlignment != 0)
            pul = std::copy(std::begin(kAlignmentPad), std::end(kAlignmentPad), pul);
        *pul++ = Header(cDwords);
        RunShader(ctx, shader_, pul, iFirst, cVertices);
        out_.AdvanceTo(pul + cDwords);
        out_.Submit();
    }

    // vertexOf gives the results of an element of the record.
    void WriteRun(const ShaderRun& run, auto&& vertexOf) {
        const ULONG cDwords = run.Count() * cVertexDwords_;
        out_.EnsureRoom((kVeHeaderDwords + cDwords) * sizeof(ULONG));
        ULONG* pul = out_.Position();
        *pul++ = Header(cDwords);
        const auto copy = [&](ULONG iElement) { pul = std::copy_n(vertexOf(iElement), cVertexDwords_, pul); };
        if (run.bCentre) copy(0);
        for (ULONG i = 0; i < run.cFollowing; ++i) copy(run.iFirst + i);
        out_.AdvanceTo(pul);
        out_.Submit();
    }

private:
    ULONG Header(ULONG cDwords) const {
        return VePrimitiveHeader(shape_.primitive, 0, cVertexDwords_, cDwords);
    }

    StreamWriter out_;
    const VertexShaderRecord& shader_;
    const RunShape shape_;
    const ULONG cVertexDwords_;
};

}  // namespace

void DrawVSPrimitive_Software(D3DContext& ctx, const D3DHAL_DP2DRAWPRIMITIVE& draw) {
    const std::optional<RunShape> shape = RunShapeOf(draw.primType, draw.PrimitiveCount);
    if (!shape) {
        DebugTrace("DrawVSPrimitive_Software(Fail) - Invalid primitive type!");
        return;
    }
    const VertexShaderRecord* const pShader = draw.PrimitiveCount ? DrawableShader(ctx) : nullptr;
    const StreamDraw record{.cElements = GetVertexCount(draw.primType, draw.PrimitiveCount),
                            .llVertex0 = draw.VStart};
    const std::optional<StreamRange> range =
        pShader ? ResolveStreamDraw(ctx, record, FootprintOf(ctx, *pShader)) : std::nullopt;
    if (!range) return;

    const ULONG v = pShader->dwVertexDwords;
    const ULONG cVertices = range->cUsed;
    const bool bOneRun = cVertices <= kMostRunDwords / v;
    ResultBuffer results;
    if (!bOneRun && !results.Allocate(cVertices, v)) {
        DebugTrace("DrawVSPrimitive_Software(Fail) - Could not allocate tmp vertex buffer!");
        return;
    }

    const ShaderDrawScope scope{ctx, TransformKind::HostShader};
    SelectPrimitiveMode(ctx, ClassOf(shape->primitive));
    HostRunWriter writer{ctx, *pShader, *shape};
    if (bOneRun) {
        return DrawPasses(ctx, [&](DrawPass pass) {
            ValidateHwState(ctx, pass);
            writer.WriteDirect(ctx, draw.VStart, cVertices);
            return true;
        });
    }

    RunShader(ctx, *pShader, results.Vertices(), draw.VStart, cVertices);
    const auto vertexOf = [&](ULONG iElement) { return results.Vertices() + iElement * v; };
    DrawPasses(ctx, [&](DrawPass pass) {
        ValidateHwState(ctx, pass);
        PlanShaderRuns(*shape, cVertices, kMostRunDwords / v,
                       [&](const ShaderRun& run) { writer.WriteRun(run, vertexOf); });
        return true;
    });
}

void DrawVSIndexedPrimitive_Software(D3DContext& ctx, const D3DHAL_DP2DRAWINDEXEDPRIMITIVE& draw) {
    const ULONGLONG cIndices = GetVertexCount(draw.primType, draw.PrimitiveCount);
    const std::optional<RunShape> shape = RunShapeOf(draw.primType, draw.PrimitiveCount);
    const VertexShaderRecord* const pShader = draw.PrimitiveCount ? DrawableShader(ctx) : nullptr;
    if (!shape || !pShader) return;
    const StreamDraw record{
        .cElements = cIndices,
        .llVertex0 = draw.BaseVertexIndex,
        .bIndexed = true,
        .iMinIndex = draw.MinIndex,
        .cIndexed = draw.NumVertices,
        .iStartIndex = draw.StartIndex,
    };
    const std::optional<StreamRange> range = ResolveStreamDraw(ctx, record, FootprintOf(ctx, *pShader));
    if (!range) return;

    const ULONG v = pShader->dwVertexDwords;
    ResultBuffer results;
    if (!results.Allocate(range->cUsed, v)) {
        DebugTrace("DrawVSIndexedPrimitive_Software(Fail) - Could not allocate tmp vertex buffer!");
        return;
    }

    const ShaderDrawScope scope{ctx, TransformKind::HostShader};
    SelectPrimitiveMode(ctx, ClassOf(shape->primitive));
    RunShader(ctx, *pShader, results.Vertices(),
              static_cast<ULONG>(draw.BaseVertexIndex + LONGLONG{draw.MinIndex}), range->cUsed);
    HostRunWriter writer{ctx, *pShader, *shape};
    const auto vertexOf = [&](ULONG iElement) {
        return results.Vertices() + (IndexAt(*range, iElement) - draw.MinIndex) * v;
    };
    DrawPasses(ctx, [&](DrawPass pass) {
        ValidateHwState(ctx, pass);
        PlanShaderRuns(*shape, static_cast<ULONG>(cIndices), kMostIndexedRunDwords / v,
                       [&](const ShaderRun& run) { writer.WriteRun(run, vertexOf); });
        return true;
    });
}
