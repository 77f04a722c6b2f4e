/*
 * Translates the texture stages' colour and alpha operations into the chip's combiner words and
 * the mode bits that go with them. BuildTextureCombiners clears the old result, lets
 * CombinerBuilder walk the colour and alpha chains side by side, and then settles what depends on
 * the whole: decal mode, the number of combiners and how a third stage is drawn. An operation is
 * read from the stage states, reordered so that the texture comes first, fitted to the bound
 * texture and only then encoded. The builder writes straight into the context's register images,
 * so the reset must come before it.
 */
#include "d3d/combiner.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "chip/combiner.h"
#include "chip/texture.h"
#include "d3d/combiner_words.h"
#include "d3d/context.h"
#include "d3d/state_emission.h"

namespace {

constexpr DWORD kAlphaShift = 24;
constexpr DWORD kOpaqueWhite = 0xFFFFFFFF;

// The colour or the alpha operations of the stages, which end at the first that is disabled.
struct Chain {
    bool bRunning = true;
    // Stays true while each operation added so far needs just one combiner. If both chains keep
    // it, the second combiner stays off.
    bool bFitsOneStage = true;
    // Counts the stages that were given an operation; the disabled stage that ends the chain is
    // not among them.
    ULONG cStages = 0;
};

// Zero and operations above D3DTOP_BUMPENVMAPLUMINANCE, such as D3DTOP_DOTPRODUCT3, end the chain
// like a disabled stage.
StageOperation OrDisabled(StageOperation operation) {
    if (operation.dwOp < D3DTOP_DISABLE || operation.dwOp > D3DTOP_BUMPENVMAPLUMINANCE)
        operation.dwOp = D3DTOP_DISABLE;
    return operation;
}

StageOperation KnownColor(const D3DContext& ctx, ULONG iStage) {
    // Reads the state anew on each call, so callers see the operation as it was set, not as
    // WithTextureFirst and FitToTexture changed their copies.
    return OrDisabled(ColorOperation(ctx.stages, iStage));
}

bool HasAlphaBits(const D3DSurfaceRecord* pTexture) {
    return pTexture && pTexture->alpha.dwBits != 0;
}

StageOperation KnownAlpha(const D3DContext& ctx, ULONG iStage) {
    StageOperation alpha = AlphaOperation(ctx.stages, iStage);
    // A disabled colour operation ends the alpha chain as well, whatever alpha operation the stage
    // has.
    if (KnownColor(ctx, iStage).IsDisabled()) alpha.dwOp = D3DTOP_DISABLE;
    if (alpha.dwOp != D3DTOP_LEGACY_ALPHAOVR) return OrDisabled(alpha);
    // The legacy operation takes the texture's alpha if there is any and the diffuse alpha
    // otherwise; a missing texture counts as having none.
    return {HasAlphaBits(ctx.stages.apStageTexRecord[iStage]) ? D3DTOP_SELECTARG1 : D3DTOP_SELECTARG2,
            D3DTA_TEXTURE, D3DTA_DIFFUSE};
}

bool NamesSpecular(const StageOperation& color) {
    return !color.IsDisabled() &&
           (SourceOf(color.dwArg1) == D3DTA_SPECULAR || SourceOf(color.dwArg2) == D3DTA_SPECULAR);
}

// The chip's first argument is always the texture.
StageOperation WithTextureFirst(StageOperation operation) {
    // Turns MODULATE(CURRENT, TEXTURE) into MODULATE(TEXTURE, CURRENT), and SELECTARG2(DIFFUSE,
    // TEXTURE) into SELECTARG1(TEXTURE, DIFFUSE). Afterwards SELECTARG1 always picks the texture
    // and SELECTARG2 always something else, and the functions that fit operations to the texture
    // rely on that.
    if (operation.SecondIsTexture() && (!operation.FirstIsTexture() || operation.dwOp == D3DTOP_SELECTARG2)) {
        std::swap(operation.dwArg1, operation.dwArg2);
        if (operation.IsSelection())
            operation.dwOp = operation.dwOp == D3DTOP_SELECTARG1 ? D3DTOP_SELECTARG2 : D3DTOP_SELECTARG1;
    } else if (!operation.FirstIsTexture() && operation.dwOp == D3DTOP_SELECTARG1) {
        return {D3DTOP_SELECTARG2, operation.dwArg1, operation.dwArg1};
    }
    return operation;
}

// Changes only the alpha byte of the register image; its colour and the render state keep their
// values.
void SetFactorAlpha(RegisterImages& hw, BYTE jAlpha) {
    ReplaceField(hw.dwTexFactorImage, DWORD{UCHAR_MAX} << kAlphaShift, DWORD{jAlpha} << kAlphaShift);
}

void SelectFactor(StageOperation& operation) {
    operation.dwOp = D3DTOP_SELECTARG2;
    operation.dwArg2 = D3DTA_TFACTOR;
}

// These two work out what the operation gives for a texture whose alpha is 1 throughout.
void AssumeOpaqueForColor(RegisterImages& hw, StageOperation& color) {
    // With a = 1, first * a + second * (1 - a) is just the first argument, and so is first + (1 -
    // a) * second. In first + a * second the weight drops out, which leaves a plain sum. A product
    // plus an alpha of 1 saturates at white.
    switch (color.dwOp) {
        case D3DTOP_BLENDTEXTUREALPHA:
        case D3DTOP_BLENDTEXTUREALPHAPM:
        case D3DTOP_MODULATEINVALPHA_ADDCOLOR: color.dwOp = D3DTOP_SELECTARG1; break;
        case D3DTOP_MODULATEALPHA_ADDCOLOR: color.dwOp = D3DTOP_ADD; break;
        case D3DTOP_MODULATECOLOR_ADDALPHA:
        case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
            SelectFactor(color);
            hw.dwTexFactorImage = kOpaqueWhite;
            break;
    }
}

void AssumeOpaqueForAlpha(RegisterImages& hw, StageOperation& alpha) {
    const bool bZero = alpha.dwArg1 & D3DTA_COMPLEMENT;
    const bool bMultiplies = alpha.dwOp >= D3DTOP_MODULATE && alpha.dwOp <= D3DTOP_MODULATE4X;
    const bool bAdds = alpha.dwOp == D3DTOP_ADD;
    // These results no longer depend on the second argument: the selected alpha itself, 0 times
    // anything, and 1 plus anything, which saturates. The factor's alpha supplies the constant.
    if (alpha.dwOp == D3DTOP_SELECTARG1 || (bZero ? bMultiplies : bAdds)) {
        SelectFactor(alpha);
        SetFactorAlpha(hw, bZero ? 0 : UCHAR_MAX);
    } else if (bMultiplies || bAdds) {
        alpha.dwOp = D3DTOP_SELECTARG2;
    }
}

void DisableUnlessUntextured(StageOperation& operation) {
    // After WithTextureFirst, SELECTARG2 is the one enabled operation that surely does not read
    // the texture, so it alone survives. MODULATE(DIFFUSE, CURRENT) is disabled too.
    if (operation.dwOp != D3DTOP_SELECTARG2) operation.dwOp = D3DTOP_DISABLE;
}

// A bump stage hands on the diffuse colour.
void TakeDiffuseForCurrent(StageOperation& operation) {
    if (operation.SecondIsCurrent()) ReplaceField(operation.dwArg2, D3DTA_SELECTMASK, D3DTA_DIFFUSE);
}

// Walks the stages and writes their words into RegisterImages::adwTexImageBE.
class CombinerBuilder {
public:
    explicit CombinerBuilder(D3DContext& ctx)
        : ctx_{ctx}, hw_{ctx.hw}, stages_{ctx.stages}, adwWord_{ctx.hw.adwTexImageBE} {}

    void AddStages();
    ULONG StageCount() const { return std::max(color_.cStages, alpha_.cStages); }
    bool FitsOneStage() const { return color_.bFitsOneStage && alpha_.bFitsOneStage; }

private:
    void FitToTexture(ULONG iStage, StageOperation& color, StageOperation& alpha);
    void AddColor(ULONG iStage, const StageOperation& color);
    void AddAlpha(ULONG iStage, const StageOperation& alpha, bool bBumpStage);
    void AddPlainColor(ULONG iStage, DWORD dwOp);
    void AddBump(ULONG iStage, DWORD dwOp);
    void AddSmoothSum();
    void AddProductPlusAlpha(ULONG iStage, DWORD dwOp);
    void ApplyLuminance(DWORD dwOp);
    void SetColorHalf(ULONG iStage, DWORD dwColor) {
        ReplaceField(adwWord_[iStage], combine_color::kMask, dwColor);
    }
    // Ends the colour chain with both combiners spoken for, in place of whatever count it had
    // reached.
    void TakeBothStages() { color_ = {.bRunning = false, .bFitsOneStage = false, .cStages = kTextureUnits}; }

    D3DContext& ctx_;
    RegisterImages& hw_;
    TextureStages& stages_;
    DWORD (&adwWord_)[kTextureStages];
    Chain color_;
    Chain alpha_;
};

void CombinerBuilder::AddStages() {
    for (ULONG iStage = 0; iStage < kTextureStages && (color_.bRunning || alpha_.bRunning); ++iStage) {
        if (NamesSpecular(KnownColor(ctx_, iStage))) hw_.dwModeWord |= mode_word::kCombinerUsesSpecular;
        StageOperation color = WithTextureFirst(KnownColor(ctx_, iStage));
        StageOperation alpha = WithTextureFirst(KnownAlpha(ctx_, iStage));
        FitToTexture(iStage, color, alpha);
        if (iStage == 1 && KnownColor(ctx_, 0).IsBump()) {
            TakeDiffuseForCurrent(color);
            if (AlphaOperation(stages_, 0).dwOp != D3DTOP_SELECTARG1) TakeDiffuseForCurrent(alpha);
        }
        if (color_.bRunning) AddColor(iStage, color);
        // Asks the fitted operation, so a bump stage without a texture already counts as disabled
        // here.
        if (alpha_.bRunning) AddAlpha(iStage, alpha, color.IsBump());
    }
}

void CombinerBuilder::FitToTexture(ULONG iStage, StageOperation& color, StageOperation& alpha) {
    const D3DSurfaceRecord* const pTexture = stages_.apStageTexRecord[iStage];
    if (!pTexture) {
        DisableUnlessUntextured(color);
        DisableUnlessUntextured(alpha);
    } else if (HasFalseAlpha(pTexture)) {
        // The colour goes first: it may set the whole factor to white, while the alpha then
        // changes only its own byte. White with an alpha of 0 ends as 0x00FFFFFF; in the other
        // order the 0 would be lost.
        AssumeOpaqueForColor(hw_, color);
        AssumeOpaqueForAlpha(hw_, alpha);
    }
}

void CombinerBuilder::AddColor(ULONG iStage, const StageOperation& color) {
    adwWord_[iStage] |= ColorArgumentsWord(color, iStage);
    switch (color.dwOp) {
        case D3DTOP_DISABLE:
            // The later stages must read as disabled too. Their colour half is replaced, not ORed,
            // because this stage's arguments are already in its word.
            for (ULONG i = iStage; i < kTextureStages; ++i)
                SetColorHalf(i, ColorOperationWord(D3DTOP_DISABLE, i));
            color_.bRunning = false;
            return;
        case D3DTOP_ADDSMOOTH: return AddSmoothSum();
        case D3DTOP_MODULATECOLOR_ADDALPHA:
        case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return AddProductPlusAlpha(iStage, color.dwOp);
        case D3DTOP_BUMPENVMAP:
        case D3DTOP_BUMPENVMAPLUMINANCE: return AddBump(iStage, color.dwOp);
    }
    AddPlainColor(iStage, color.dwOp);
    // These weigh the second argument by the texel's own alpha; a complemented texture weighs by the
    // complement's.
    const bool bWeighsByFirst =
        color.dwOp == D3DTOP_MODULATEALPHA_ADDCOLOR || color.dwOp == D3DTOP_MODULATEINVALPHA_ADDCOLOR;
    if (bWeighsByFirst && color.FirstIsTexture() && (color.dwArg1 & D3DTA_COMPLEMENT))
        adwWord_[iStage] ^= combine_color::kInvertWeightOfSecond;
    // Only selections and modulations come this far, D3DTOP_SELECTARG1 to D3DTOP_MODULATE4X, since
    // a disabled stage has returned above.
    if (iStage == 1 && KnownColor(ctx_, 0).dwOp == D3DTOP_BUMPENVMAPLUMINANCE &&
        color.dwOp <= D3DTOP_MODULATE4X)
        ApplyLuminance(color.dwOp);
}

void CombinerBuilder::AddPlainColor(ULONG iStage, DWORD dwOp) {
    adwWord_[iStage] |= ColorOperationWord(dwOp, iStage);
    color_.bFitsOneStage &= ColorFitsOneStage(dwOp, iStage);
    ++color_.cStages;
}

// A bump map only moves the next stage's coordinates; without such a stage the colour passes through.
void CombinerBuilder::AddBump(ULONG iStage, DWORD dwOp) {
    // The last stage is tested first, so that no stage beyond it is read. The stage that merely
    // passes the colour on is not counted and sets no bump mode.
    if (iStage == kLastStage || KnownColor(ctx_, iStage + 1).IsDisabled()) {
        adwWord_[iStage] |= ColorOperationWord(D3DTOP_SELECTARG2, iStage);
        color_.bFitsOneStage &= ColorFitsOneStage(D3DTOP_SELECTARG2, iStage);
        return;
    }
    hw_.dwModeWord |= mode_word::kBumpPassOrder;
    hw_.dwStageGlobal |= texture_stage::kBumpMapping;
    AddPlainColor(iStage, dwOp);
}

void CombinerBuilder::AddSmoothSum() {
    // D3DTOP_ADDSMOOTH is a + b * (1 - a), spread over both combiners. Word 1 is assigned rather
    // than ORed, so whatever it held drops out.
    adwWord_[0] |= ColorOperationWord(D3DTOP_ADDSMOOTH, 0);
    adwWord_[1] = ColorOperationWord(D3DTOP_ADDSMOOTH, 1);
    stages_.dwUnitCoordStage[0] = stages_.dwUnitStage[1];
    stages_.dwUnitCoordStage[1] = stages_.dwUnitStage[0];
    TakeBothStages();
}

void CombinerBuilder::AddProductPlusAlpha(ULONG iStage, DWORD dwOp) {
    using namespace combine_color;
    const DWORD dwFirstOp = KnownColor(ctx_, 0).dwOp;
    SetColorHalf(1, ColorOperationWord(dwOp, 1));
    if (iStage == 0) {
        SetColorHalf(0, kResultIsProduct | kInvertFirst);
        if (HasAlphaBits(stages_.apStageTexRecord[0]))
            ReplaceField(adwWord_[1], kResultMask, kResultIsSecond);
        // Both units take their coordinates from unit 0's stage, since both combiners serve this
        // one operation.
        stages_.dwUnitCoordStage[0] = stages_.dwUnitCoordStage[1] = stages_.dwUnitStage[0];
    } else {
        SetColorHalf(0,
                     ColorOperationWord(dwOp, 0) | (dwFirstOp == D3DTOP_SELECTARG1 ? kSecondIsPrevious : 0));
        if (dwFirstOp == D3DTOP_SELECTARG2) {
            stages_.dwUnitCoordStage[0] = stages_.dwUnitStage[1];
        } else if (KnownColor(ctx_, 1).dwOp == D3DTOP_SELECTARG2) {
            stages_.dwUnitCoordStage[1] = stages_.dwUnitStage[0];
        }
    }
    TakeBothStages();
}

// The first combiner stage scales by the bump map's luminance, or by a constant if the map has none.
void CombinerBuilder::ApplyLuminance(DWORD dwOp) {
    using namespace combine_color;
    const D3DSurfaceRecord* const pBumpMap = stages_.apStageTexRecord[stages_.dwUnitCoordStage[0]];
    const bool bConstant = pBumpMap && pBumpMap->dwFormat == D3DSurfaceFormat::BumpDuDv;
    // The value comes from the first stage's bump states, so SetBumpEnvMatrix must have run
    // before. A scale of 0.5 and an offset of 0.25 make it 0.75 * 255, rounded down to 191.
    if (bConstant) SetFactorAlpha(hw_, stages_.jFullLuminance);

    const DWORD dwScaled =
        kResultIsProduct | kWeighSecond | (bConstant ? kWeightIsFactor : kWeightIsPreviousTexel);
    switch (dwOp) {
        case D3DTOP_SELECTARG1: SetColorHalf(0, dwScaled | kSecondIsPrevious); break;
        case D3DTOP_SELECTARG2: SetColorHalf(0, kResultIsSecond); break;
        default: SetColorHalf(0, dwScaled | ColorOperationWord(dwOp, 0));
    }
    // AddColor calls this for nothing above D3DTOP_MODULATE4X, so the product is for modulations
    // alone; a selection just hands on what the first combiner made.
    SetColorHalf(1, (dwOp >= D3DTOP_MODULATE ? kResultIsProduct : kResultIsSecond) | kSecondIsPrevious);
}

void CombinerBuilder::AddAlpha(ULONG iStage, const StageOperation& alpha, bool bBumpStage) {
    using namespace combine_alpha;
    if (alpha.IsDisabled()) {
        for (ULONG i = iStage; i < kTextureStages; ++i)
            ReplaceField(adwWord_[i], kMask, AlphaOperationWord(D3DTOP_DISABLE, i));
        alpha_.bRunning = false;
        return;
    }
    adwWord_[iStage] |= bBumpStage
                            ? kResultIsSecond | kSecondIsPreviousTexel
                            : AlphaArgumentsWord(alpha, iStage) | AlphaOperationWord(alpha.dwOp, iStage);
    alpha_.bFitsOneStage &= !bBumpStage && AlphaFitsOneStage(alpha.dwOp, iStage);
    ++alpha_.cStages;
}

void ResetCombiners(D3DContext& ctx) {
    RegisterImages& hw = ctx.hw;
    hw.dwBlendImage &= ~blend::kAlphaSourceMask;
    hw.dwStageGlobal &= ~(texture_stage::kBumpMapping | texture_stage::kDecal);
    hw.dwStageGlobal |= texture_stage::kCombine;
    hw.dwModeWord &= ~(mode_word::kCombinerUsesSpecular | mode_word::kBumpPassOrder);
    // Loaded afresh, because the fitting to opaque textures and ApplyLuminance overwrite the
    // image; otherwise a constant from an earlier build would linger.
    hw.dwTexFactorImage = ctx.rs[D3DRENDERSTATE_TEXTUREFACTOR];
    // The builder ORs into these words, so old bits would mix with the new ones.
    std::ranges::fill(hw.adwTexImageBE, 0);
    std::ranges::copy(ctx.stages.dwUnitStage, ctx.stages.dwUnitCoordStage);
}

void StoreAlphaOperation(TextureStages& stages, ULONG iStage, const StageOperation& alpha) {
    // This changes the stage states themselves, so it outlasts the build at hand.
    stages.adwTSS[iStage][D3DTSS_ALPHAOP] = alpha.dwOp;
    stages.adwTSS[iStage][D3DTSS_ALPHAARG1] = alpha.dwArg1;
    stages.adwTSS[iStage][D3DTSS_ALPHAARG2] = alpha.dwArg2;
}

// The chip cannot multiply two alphas of which neither is the stage's texel, but the first stage can do
// this product for the second.
void HoistDiffuseAlpha(TextureStages& stages) {
    const StageOperation first = AlphaOperation(stages, 0);
    // Stage 0 giving T and stage 1 giving D * T become stage 0 giving T * D and stage 1 passing it
    // on. The comparison is exact, so a modifier on an argument prevents the change. The rewritten
    // pair no longer matches, and the next build leaves it alone.
    if (first.dwOp != D3DTOP_SELECTARG1 || first.dwArg1 != D3DTA_TEXTURE ||
        AlphaOperation(stages, 1) != StageOperation{D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT}) {
        return;
    }
    StoreAlphaOperation(stages, 0, {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE});
    StoreAlphaOperation(stages, 1, {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT});
}

// The chip has a mode of its own for this, which saves the second combiner stage.
bool IsDecal(const D3DContext& ctx) {
    const D3DSurfaceRecord* const pTexture = ctx.stages.apStageTexRecord[0];
    return KnownColor(ctx, 0).dwOp == D3DTOP_BLENDTEXTUREALPHA && KnownColor(ctx, 1).IsDisabled() &&
           AlphaOperation(ctx.stages, 0).dwOp == D3DTOP_SELECTARG2 && TextureHasColour(pTexture) &&
           !HasFalseAlpha(pTexture);
}

void UseDecalMode(RegisterImages& hw) {
    hw.dwStageGlobal |= texture_stage::kDecal;
    hw.adwTexImageBE[0] = hw.adwTexImageBE[1] = 0;
    ReplaceField(hw.dwBlendImage, blend::kAlphaSourceMask, blend::kInterpolatedAlpha);
}

// Unit 1 cannot weigh its texel by that texel's own alpha, so a copy has it multiplied in.
void ChooseAlternateCopy(D3DContext& ctx) {
    using namespace combine_color;
    const DWORD dwWord = ctx.hw.adwTexImageBE[ctx.stages.dwUnitStage[1]];
    // kInvertWeightOfFirst is in the mask but not in the expected value, so a blend with that
    // weight inverted needs no copy.
    ctx.stages.bAlternateCopy =
        (dwWord & (kBlend | kWeightMask | kInvertWeightOfFirst)) == (kBlend | kWeightIsTexel);
    SetFlags(ctx.hw.dwPixelFeatureFlags, pixel_feature::kAlternateCopy, ctx.stages.bAlternateCopy);
}

// The replay leaves the third stage to the frame buffer's blender.
bool CanReplayThirdStage(const D3DContext& ctx) {
    constexpr DWORD kBlenderOps[] = {D3DTOP_MODULATE,
                                     D3DTOP_MODULATE2X,
                                     D3DTOP_ADD,
                                     D3DTOP_BLENDTEXTUREALPHA,
                                     D3DTOP_MODULATEALPHA_ADDCOLOR,
                                     D3DTOP_MODULATEINVALPHA_ADDCOLOR};
    constexpr DWORD kHighColorBits = 16;
    const D3DSurfaceRecord* const pTarget = ctx.target.pRTRecord;
    return !(ctx.hw.dwModeWord & mode_word::kBumpPassOrder) &&
           std::ranges::count(kBlenderOps, KnownColor(ctx, kLastStage).dwOp) &&
           ctx.rs[D3DRENDERSTATE_DITHERENABLE] && (!pTarget || pTarget->dwBitsPerPixel > kHighColorBits);
}

DWORD PassMode(const D3DContext& ctx) {
    for (ULONG iStage = 0; iStage < kTextureStages; ++iStage) {
        // With one of the three stages disabled, the two texture units are enough and no extra
        // pass is needed.
        if (KnownColor(ctx, iStage).IsDisabled()) return 0;
    }
    return CanReplayThirdStage(ctx) ? mode_word::kThreeStageReplay : mode_word::kTwoPass;
}

}  // namespace

void BuildTextureCombiners(D3DContext& ctx) {
    RegisterImages& hw = ctx.hw;
    ResetCombiners(ctx);
    // Must come before the builder, which reads the alpha operations that this may rewrite.
    HoistDiffuseAlpha(ctx.stages);

    CombinerBuilder builder{ctx};
    builder.AddStages();
    const bool bDecal = IsDecal(ctx);
    if (bDecal) UseDecalMode(hw);
    MapSpecularMode(ctx);

    ctx.stages.dwTextureCount = builder.StageCount();
    SetFlags(hw.dwModeWord, mode_word::kTwoTextures, builder.StageCount() > 1);
    const bool bSecondCombiner = !bDecal && !builder.FitsOneStage();
    SetFlags(hw.dwStageGlobal, texture_stage::kSecondCombiner, bSecondCombiner);
    // With one combiner, word 1 mirrors word 0. Texture times diffuse in stage 0 with stage 1
    // disabled, for example, gives a count of 1 and, where both operations fit one stage, two
    // equal words.
    if (!bSecondCombiner) hw.adwTexImageBE[1] = hw.adwTexImageBE[0];

    ChooseAlternateCopy(ctx);
    // Settled before the merge below, which is skipped when the stages are drawn in two passes.
    ReplaceField(hw.dwModeWord, mode_word::kTwoPass | mode_word::kThreeStageReplay, PassMode(ctx));
    if (bSecondCombiner && !(hw.dwModeWord & mode_word::kTwoPass))
        MergeCombinerWords(ctx, ctx.stages.dwUnitStage[0], ctx.stages.dwUnitStage[1]);
    hw.dwHwDirty |= HWDIRTY_TEXTURE | HWDIRTY_PIXEL | HWDIRTY_MODE;
    AdjustTextureFilters(ctx);
}
