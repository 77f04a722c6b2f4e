#include "d3d/register_images.h"

#include "chip/setup_engine.h"
#include "chip/texture.h"
#include "d3d/context.h"

namespace {

constexpr D3DCOLOR kOpaqueWhite = 0xFFFFFFFF;

void InitStateKeys(VertexEngineState& ve) {
    ve.keyA.primitive = PrimitiveMode::Unset;
    ve.keyA.transform = TransformKind::World;

    StateKey& key = ve.keyB;
    key.primitive = PrimitiveMode::Unset;
    key.bAntiAlias = true;
    key.diffuseSource = key.ambientSource = key.emissiveSource = MaterialSource::FirstColor;
    key.specularSource = MaterialSource::SecondColor;
}

void InitVertexEngineState(VertexEngineState& ve) {
    std::memset(&ve, 0, sizeof(ve));
    ve.dwFVF = kNoVertexFormat;
    ve.dwDeriveDirty = derive::kAll;
    ve.dwVeDirty = upload::kAll;
    InitStateKeys(ve);
    InitVertexConstants(ve.constants);
}

}  // namespace

void InitRegisterImages(D3DContext& ctx) {
    RegisterImages& hw = ctx.hw;
    hw.dwHwDirty = HWDIRTY_ALL;
    hw.dwStageGlobal = ctx.Settings().dwTexCacheModeBits;
    hw.dwTexFactorImage = kOpaqueWhite;
    hw.dwTexCtlGlobal = texture_control::kEveryDraw;
    hw.dwBlendImage = blend::kAlphaChannel | blend::kReplace;
    hw.fTexProjectConst = kSetupWithoutProjection;
    hw.dwPrimSizeWord = primitive_size::kAtStart;
    for (ULONG iUnit = 0; iUnit < kTextureUnits; ++iUnit) {
        ctx.stages.dwUnitStage[iUnit] = ctx.stages.dwUnitCoordStage[iUnit] = iUnit;
    }
    for (float& fScale : ctx.antiAlias.afAAScale) fScale = 1;
}

bool InitContextHwState(D3DContext& ctx) {
    UpdateVertexSizeWord(ctx);
    RegisterImages& hw = ctx.hw;
    hw.dwTexCoordCtlImage &= ~coordinate_control::kClearedAtStart;
    ReplaceField(hw.dwModeWord, mode_word::kFillMask, D3DFILL_SOLID);
    hw.dwHwDirty |= HWDIRTY_MODE | HWDIRTY_PIXEL;

    InitVertexEngineState(ctx.ve);
    InitTransforms(ctx.transforms);
    if (!InitLights(ctx)) return false;
    UpdateTransformKind(ctx);
    return true;
}
