/*
 * Works out, for routes that bypass the vertex engine, where each texture unit finds its
 * coordinates, and whether scaling rules such a route out. The stages in use follow from the mode
 * word, so it must be current.
 */
#include "d3d_emit/setup_format.h"

#include "d3d/context.h"

namespace {

constexpr ULONG kThirdStage = kTextureStages - 1;

// Where the second pass samples what the first one drew.
constexpr CoordinateSource kOwnPosition{kScreenX, 2};

}  // namespace

SetupFormat DescribeSetupFormat(const D3DContext& ctx, DrawPass pass) {
    SetupFormat format{};
    format.layout = DecodeFvf(ctx.ve.dwFVF);
    const auto sourceOfStage = [&](ULONG iStage) -> CoordinateSource {
        const ULONG iSet = ctx.stages.CoordSet(iStage);
        // Without components, ReadTextureSlot yields 0 for both coordinates, and neither array is
        // read past its end.
        if (iSet >= kTexCoordSets) return {};
        return {format.layout.aiTexSet[iSet], format.layout.acTexComponents[iSet]};
    };
    format.aUnit[0] = pass == DrawPass::First ? sourceOfStage(0) : kOwnPosition;
    format.aUnit[1] = sourceOfStage(pass == DrawPass::First ? 1 : kThirdStage);
    return format;
}

ULONG CountStagesInUse(const D3DContext& ctx) {
    if (ctx.hw.dwModeWord & mode_word::kTwoPass) return kTextureStages;
    return ctx.hw.dwModeWord & mode_word::kTwoTextures ? kTextureUnits : 1;
}

bool NeedsScaling(const D3DContext& ctx) {
    // A padded texture left in an idle stage does not count, nor does a stage without one.
    const auto textures = std::span{ctx.stages.apStageTexRecord}.first(CountStagesInUse(ctx));
    const auto isPadded = [](const D3DSurfaceRecord* pTexture) { return pTexture && pTexture->bNonPow2; };
    return ctx.hw.dwModeWord & mode_word::kAntiAlias || std::ranges::any_of(textures, isPadded);
}
