#include "d3d/engine_shader_draw.h"

#include <array>
#include <bit>
#include <cstring>
#include <numbers>
#include <span>

#include "core/debug_trace.h"
#include "core/stream_writer.h"
#include "d3d/buffers.h"
#include "d3d/context.h"
#include "d3d/dx8_draw.h"
#include "d3d/shader_draw.h"
#include "d3d/stream_draw.h"
#include "vertex_engine/shader_record.h"

namespace {

// The constants go in groups of 32 registers, each group in one packet.
constexpr ULONG kGroupRegisters = 32;
using ConstantGroup = std::array<Vector4, kGroupRegisters>;
constexpr ULONG kConstantGroups = kShaderConstants / kGroupRegisters;

// A constant packet is written with room for four, so that state never straddles two chunks.
constexpr ULONG kConstantRoomDwords = 4 * (kVeShortPacketDwords + kGroupRegisters * kVectorDwords);

// The 16-bit count of a header: vertex data or addresses in one run.
constexpr ULONG kMostRunDwords = 0xC000;

constexpr ULONG kTriangleCorners = 3;

// The series by which the compiled code works out 2^x and log2(1 + x), sixteen terms each.
constexpr ULONG kSeriesTerms = 16;

// The third term of 2^x lies five units in the last place above the nearest float. It stays so: the
// results of EXP that the engine gives are those of this value.
constexpr DWORD kThirdExponentTerm = 0x3D63584C;

constexpr float ExponentTerm(ULONG k) {
    if (k == 3) return std::bit_cast<float>(kThirdExponentTerm);
    double d = 1;
    for (ULONG i = 1; i <= k; ++i) d *= std::numbers::ln2 / i;
    return static_cast<float>(d);
}

constexpr float LogarithmTerm(ULONG k) {
    return static_cast<float>((k % 2 ? 1 : -1) / (k * std::numbers::ln2));
}

// The three limits of the power that LIT reads.
constexpr float kPowerHighest = 127.99609375f;
constexpr DWORD kPowerLowest = 0xC2FFFDFF;
constexpr float kPowerRange = 128.0f;

// Loaded behind the application's constants for every draw; the compiled code reads its zeros and ones,
// and the terms and limits of EXP, LOG and LIT, here.
constexpr ConstantGroup ShaderInternalConstants = [] {
    constexpr Vector4 kOrigin = {0, 0, 0, 1};
    constexpr ULONG kExponentRow = 6;
    constexpr ULONG kLogarithmRow = 10;
    ConstantGroup rows{};
    rows[1] = rows[2] = rows[3] = rows[5] = kOrigin;
    rows[4] = {1, 1, 1, 1};
    for (ULONG k = 1; k <= kSeriesTerms; ++k) {
        rows[kExponentRow + (k - 1) / kVectorDwords][(k - 1) % kVectorDwords] = ExponentTerm(k);
        rows[kLogarithmRow + (k - 1) / kVectorDwords][(k - 1) % kVectorDwords] = LogarithmTerm(k);
    }
    const auto all = [](float f) { return Vector4{f, f, f, f}; };
    rows[14] = all(kPowerHighest);
    rows[15] = all(std::bit_cast<float>(kPowerLowest));
    rows[16] = all(kPowerRange);
    return rows;
}();

void LoadConstantGroup(StreamWriter& out, ULONG ulAddress, std::span<const Vector4, kGroupRegisters> group) {
    out.EnsureRoom(kConstantRoomDwords * sizeof(ULONG));
    LoadConstantVectors(out, ulAddress, group);
}

// The groups that the application changed, then the fixed ones. The dirty bits stay: another shader, or
// the host's, may need the same constants.
void LoadShaderConstants(StreamWriter& out, const Dx8ShaderState& state) {
    for (ULONG iGroup = 0; iGroup < kConstantGroups; ++iGroup) {
        if (!state.adwConstDirty[iGroup]) continue;
        const ULONG iFirst = iGroup * kGroupRegisters;
        LoadConstantGroup(out, ve_constant::kShaderConstants + iFirst,
                          std::span{state.afConstants}.subspan(iFirst).first<kGroupRegisters>());
    }
    LoadConstantGroup(out, ve_constant::kShaderFixedConstants, ShaderInternalConstants);
}

// One stream, a vertex that a header can describe, and a program for the engine.
const VertexShaderRecord* DrawableShader(const D3DContext& ctx) {
    const VertexShaderRecord* const pShader = ctx.shaders.pCurrentShader;
    if (!GetShaderProgram(pShader) || pShader->dwStreamCount != 1) return nullptr;
    const ULONG cDwords = pShader->dwVertexDwords;
    return cDwords != 0 && cDwords <= ve_header::kMaxVertexDwords ? pShader : nullptr;
}

// Writes the runs of one pass: the vertices themselves, or, from the driver's own buffer, their addresses.
// The engine takes the vertex that the shader declares, wherever the stream's stride puts it.
class EngineRunWriter {
public:
    EngineRunWriter(D3DContext& ctx, const RunShape& shape, const StreamRange& range, bool bIndexed, ULONG v)
        : out_{*ctx.pCmdStream, stream_tag::kVertexEngine},
          cChunkDwords_{ctx.pCmdStream->cjChunk / sizeof(ULONG)},
          shape_{shape},
          range_{range},
          cjStride_{ctx.shaders.stream.dwStride},
          bIndexed_{bIndexed},
          bAddresses_{range.pBuffer && cjStride_ % sizeof(ULONG) == 0},
          cVertexDwords_{v},
          cDwordsEach_{bAddresses_ ? 1 : v},
          cClosingDwords_{bAddresses_ ? kVeHeaderDwords + kTriangleCorners * v : 0} {}

    void SendPass(ULONG cElements) {
        PlanShaderRuns(
            shape_, cElements, [&](ULONG cWanted) { return MakeRoom(cWanted); },
            [&](const ShaderRun& run) { Write(run); });
    }

private:
    // Starts a new chunk unless all that is wanted fits, or the chunk is as good as a new one. The run then
    // takes what fits behind its header and before its closing triangle.
    ULONG MakeRoom(ULONG cWanted) {
        const ULONGLONG cRunDwords = kVeHeaderDwords + ULONGLONG{cWanted} * cDwordsEach_ + cClosingDwords_;
        out_.EnsureRoom(static_cast<ULONG>(std::min<ULONGLONG>(cRunDwords, cChunkDwords_)) * sizeof(ULONG));
        const ULONG cFree = out_.FreeDwords() - kVeHeaderDwords - cClosingDwords_;
        return std::min(cFree, kMostRunDwords) / cDwordsEach_;
    }

    // A strip or fan of one triangle goes as a list; in addresses, so does a line strip of one line.
    VePrimitive PrimitiveOf(const ShaderRun& run) const {
        const VePrimitive primitive = shape_.primitive;
        const bool bSharing =
            primitive == VePrimitive::TriangleStrip || primitive == VePrimitive::TriangleFan;
        if (bSharing && run.Count() == kTriangleCorners) return VePrimitive::TriangleList;
        if (bAddresses_ && primitive == VePrimitive::LineStrip && run.Count() == 2)
            return VePrimitive::LineList;
        return primitive;
    }

    ULONG MarkOfAddressRun() const {
        constexpr ULONG kUnmarkedDwords = 8;
        return cVertexDwords_ % kUnmarkedDwords ? ve_header::kMarked : 0;
    }

    ULONG VertexOf(ULONG iElement) const { return bIndexed_ ? IndexAt(range_, iElement) : iElement; }

    ULONG* Put(ULONG* pul, ULONG iElement) const {
        const ULONG cjOffset = VertexOf(iElement) * cjStride_;
        if (bAddresses_) {
            *pul = range_.dwChipVertex0 + cjOffset;
            return pul + 1;
        }
        std::memcpy(pul, range_.pjVertex0 + cjOffset, cVertexDwords_ * sizeof(ULONG));
        return pul + cVertexDwords_;
    }

    void Write(const ShaderRun& run) {
        ULONG* pul = out_.Position();
        const ULONG flHeader = bAddresses_ ? ve_header::kAddresses | MarkOfAddressRun() : 0;
        *pul++ = VePrimitiveHeader(PrimitiveOf(run), flHeader, cVertexDwords_, run.Count() * cDwordsEach_);
        if (run.bCentre) pul = Put(pul, 0);
        for (ULONG i = 0; i < run.cFollowing; ++i) pul = Put(pul, run.iFirst + i);
        if (!bAddresses_) {
            out_.AdvanceTo(pul);
            out_.Submit();
            return;
        }
        // The chip wants a triangle of zeros behind every run of addresses, and the buffer stays busy
        // until it has read them.
        const ULONG cZeros = kTriangleCorners * cVertexDwords_;
        *pul++ = VePrimitiveHeader(VePrimitive::TriangleList, MarkOfAddressRun(), cVertexDwords_, cZeros);
        out_.AdvanceTo(std::fill_n(pul, cZeros, 0));
        out_.SubmitStamped(range_.pBuffer->stamp);
    }

    StreamWriter out_;
    const ULONG cChunkDwords_;
    const RunShape shape_;
    const StreamRange& range_;
    const ULONG cjStride_;
    const bool bIndexed_;
    const bool bAddresses_;
    const ULONG cVertexDwords_;
    const ULONG cDwordsEach_;
    const ULONG cClosingDwords_;
};

// Both draws take these steps. A record that cannot be drawn whole draws nothing.
void DrawOnEngine(D3DContext& ctx, DWORD primType, DWORD dwPrimitiveCount, StreamDraw record) {
    const std::optional<RunShape> shape = RunShapeOf(primType, dwPrimitiveCount);
    if (!shape) {
        DebugTrace("DrawVSPrimitive_Software(Fail) - Invalid primitive type!");
        return;
    }
    const VertexShaderRecord* const pShader = dwPrimitiveCount ? DrawableShader(ctx) : nullptr;
    if (!pShader) return;
    const ULONG v = pShader->dwVertexDwords;
    record.cElements = GetVertexCount(primType, dwPrimitiveCount);
    const std::optional<StreamRange> range =
        ResolveStreamDraw(ctx, record, {ctx.shaders.stream.dwStride, v * sizeof(DWORD)});
    if (!range) return;

    const ShaderDrawScope scope{ctx, TransformKind::EngineShader};
    EngineRunWriter writer{ctx, *shape, *range, record.bIndexed, v};
    StreamWriter out{*ctx.pCmdStream, stream_tag::kVertexEngine};
    const auto cElements = static_cast<ULONG>(record.cElements);
    DrawPasses(ctx, [&](DrawPass pass) {
        SelectPrimitiveMode(ctx, ClassOf(shape->primitive));
        // Without its own program the engine would run another shader's.
        if (!ValidateHwState(ctx, pass)) return false;
        LoadShaderConstants(out, ctx.shaders);
        writer.SendPass(cElements);
        return true;
    });
}

}  // namespace

void DrawVSPrimitive_Hw(D3DContext& ctx, const D3DHAL_DP2DRAWPRIMITIVE& draw) {
    DrawOnEngine(ctx, draw.primType, draw.PrimitiveCount, {.llVertex0 = draw.VStart});
}

void DrawVSIndexedPrimitive_Hw(D3DContext& ctx, const D3DHAL_DP2DRAWINDEXEDPRIMITIVE& draw) {
    DrawOnEngine(ctx, draw.primType, draw.PrimitiveCount,
                 {
                     .llVertex0 = draw.BaseVertexIndex,
                     .bIndexed = true,
                     .iMinIndex = draw.MinIndex,
                     .cIndexed = draw.NumVertices,
                     .iStartIndex = draw.StartIndex,
                 });
}
