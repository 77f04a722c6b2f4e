#include "d3d/shader_draw.h"

#include <bit>

#include "d3d/context.h"
#include "vertex_engine/shader_record.h"

namespace {

// The changes that a shader's layout sets aside.
constexpr DWORD kDeriveAside = derive::kLights;
constexpr DWORD kUploadAside = upload::kPoints;

// The engine fetches two sets, as the shader's input word describes them; a mask that is not a run of low
// bits describes none.
ULONG ComponentsOf(ULONG flMask) {
    return std::has_single_bit(flMask + 1) ? std::popcount(flMask) : 0;
}

void PlaceEngineSets(VertexEngineState& ve, DWORD dwInputFormat) {
    ve.dwTexCoordCount = kTextureUnits;
    ve.adwTexCoordSize[0] = ComponentsOf(ve_format::kFirstMask.Of(dwInputFormat));
    ve.adwTexCoordSize[1] = ComponentsOf(ve_format::kSecondMask.Of(dwInputFormat));
    ve.adwTexCoordOffset[1] = ve.adwTexCoordSize[0];
}

// A shader on the host writes whole vectors, one for each set behind the position and the two colours.
void PlaceHostSets(VertexEngineState& ve, DWORD dwVertexDwords) {
    constexpr ULONG kLeading = output_slot::kTexture0 * kVectorDwords;
    const ULONG cSets = dwVertexDwords > kLeading ? (dwVertexDwords - kLeading) / kVectorDwords : 0;
    ve.dwTexCoordCount = std::min(cSets, kTexCoordSets);
    for (ULONG iSet = 0; iSet < ve.dwTexCoordCount; ++iSet) {
        ve.adwTexCoordOffset[iSet] = iSet * kVectorDwords;
        ve.adwTexCoordSize[iSet] = kVectorDwords;
    }
}

}  // namespace

bool PrepareShaderVertexLayout(D3DContext& ctx) {
    const VertexShaderRecord* const pShader = ctx.shaders.pCurrentShader;
    if (!pShader) return false;
    VertexEngineState& ve = ctx.ve;
    ve.bVeTnL = false;

    std::ranges::fill(ve.adwTexCoordOffset, 0);
    std::ranges::fill(ve.adwTexCoordSize, 0);
    if (pShader->IsOnEngine()) {
        PlaceEngineSets(ve, pShader->dwInputFormat);
    } else {
        PlaceHostSets(ve, pShader->dwVertexDwords);
    }
    ve.dwCoordWord = pShader->dwInputFormat;
    ve.dwVertexDwords = pShader->dwVertexDwords;

    ve.dwVeDirty |= upload::kCoordWord | upload::kViewport;
    if (ve.keyA.cClipPlanes) ve.dwVeDirty |= upload::kClipPlanes;
    UpdateTransformKind(ctx);
    if (ve.keyA.fog != FogKind::None) ve.dwDeriveDirty |= derive::kFog;

    ve.dwFVF = kNoVertexFormat;
    ve.dwDeriveDirty &= ~(derive::kVertexFormat | derive::kPrimitive | derive::kLights);
    ve.dwVeDirty &= ~upload::kPoints;
    return true;
}

ShaderDrawScope::ShaderDrawScope(D3DContext& ctx, TransformKind kind)
    : ctx_{ctx},
      dwDeriveAside_{ctx.ve.dwDeriveDirty & kDeriveAside},
      dwUploadAside_{ctx.ve.dwVeDirty & kUploadAside} {
    PrepareShaderVertexLayout(ctx);
    ctx.ve.keyA.transform = kind;
    DeriveTextureState(ctx);
}

ShaderDrawScope::~ShaderDrawScope() {
    VertexEngineState& ve = ctx_.ve;
    ve.dwDeriveDirty |= dwDeriveAside_;
    ve.dwVeDirty |= dwUploadAside_ | upload::kMaterial;
    ctx_.shaders.bShaderOutput = true;
}

std::optional<RunShape> RunShapeOf(DWORD primType, DWORD dwPrimitiveCount) {
    using enum VePrimitive;
    const bool bOneTriangle = dwPrimitiveCount == 1;
    switch (primType) {
        case D3DPT_POINTLIST: return RunShape{PointList, 1, 0, false};
        case D3DPT_LINELIST: return RunShape{LineList, 2, 0, false};
        case D3DPT_LINESTRIP: return RunShape{LineStrip, 1, 1, false};
        case D3DPT_TRIANGLELIST: return RunShape{TriangleList, 3, 0, false};
        case D3DPT_TRIANGLESTRIP:
            return bOneTriangle ? RunShapeOf(D3DPT_TRIANGLELIST, 1) : RunShape{TriangleStrip, 2, 2, false};
        case D3DPT_TRIANGLEFAN:
            return bOneTriangle ? RunShapeOf(D3DPT_TRIANGLELIST, 1) : RunShape{TriangleFan, 1, 1, true};
    }
    return {};
}

PrimitiveClass ClassOf(VePrimitive primitive) {
    switch (primitive) {
        case VePrimitive::PointList: return PrimitiveClass::Points;
        case VePrimitive::LineList:
        case VePrimitive::LineStrip: return PrimitiveClass::Lines;
        default: return PrimitiveClass::Triangles;
    }
}

// The list was checked when the record was resolved, but it lies in memory that the application may still
// write: an entry that has left the range since names the lowest vertex, never one outside the buffer.
ULONG IndexAt(const StreamRange& range, ULONG iElement) {
    const ULONG iVertex = range.indexWidth == IndexWidth::Bits32
                              ? static_cast<const volatile DWORD*>(range.pvIndices)[iElement]
                              : static_cast<const volatile WORD*>(range.pvIndices)[iElement];
    return iVertex - range.iFirstUsed < range.cUsed ? iVertex : range.iFirstUsed;
}

bool IsTwoPassDraw(const D3DContext& ctx) {
    return ctx.ve.dwPassCount > 1;
}
