/*
 * Sends the context's cached register images to the chip through the command stream, group by
 * group as hw.dwHwDirty asks. EmitContextState is the usual way in: it claims the stream, which
 * marks everything dirty when another context held it, then writes the mode change and the dirty
 * target, pixel, texture and vertex program groups, and clears the bits. The loaded texturing mode
 * and the engine's owner live in the adapter's shared record, because contexts share one engine.
 * SetupThirdStagePass turns the images to a single-texture pass and emits them by the same path.
 */
#include "d3d/state_emission.h"

#include "chip/combiner.h"
#include "chip/draw_control.h"
#include "chip/pixel_tests.h"
#include "core/engine_owner.h"
#include "core/fence.h"
#include "d3d/alternate_copy.h"
#include "d3d/ample_room.h"
#include "d3d/context.h"
#include "vertex_engine/microcode_pool.h"

namespace {

constexpr ULONG kCopiedStage = 1;
constexpr ULONG kThirdStage = 2;
constexpr ULONG kBothTexturingModes = texture_stage::kSecondCombiner | texture_stage::kBumpMapping;

// Room for the largest form of a group, so that every form changes chunks at the same place.
constexpr ULONG kTargetGroupRoom = 4 * kPacketDwords * 4 * sizeof(ULONG);
constexpr ULONG kModeEnterRoom = 3 * kPacketDwords * 4 * sizeof(ULONG);

// The engine may change its texturing mode only behind a fill that has gone through the whole pipeline.
void WriteFlushingFill(PacketCursor& out) {
    constexpr ULONG kControl = draw::kTexturedFill | draw::kInterpolated | draw::kUprightEdges |
                               draw::kIgnoreDirection | draw::kNoPixels;
    out.Packet<Reg::Y, Reg::XLeft, Reg::XRight, Reg::DrawControl>(0, 0, 1, kControl);
}

void EmitModeChange(D3DContext& ctx) {
    PDEV& pdev = *ctx.pPDev;
    ULONG& flLoaded = pdev.pAdapterShared->ulTextureStage;
    const ULONG flWanted = ctx.hw.dwStageGlobal;
    // Only the arrival of bump mapping counts as entering, while the loss of either mode counts as
    // leaving. Turning on the second combiner alone sends just the mode word. Going from the
    // second combiner alone to bump mapping alone does both.
    const bool bEnter = flWanted & ~flLoaded & texture_stage::kBumpMapping;
    const bool bLeave = flLoaded & ~flWanted & kBothTexturingModes;

    // Repeats the mode that is loaded, so it has to be written before flLoaded, a reference into
    // the shared record, takes the new one.
    EmitModeWordPacket(pdev, *ctx.pCmdStream);
    if (bEnter) EmitModeEnterPackets(pdev, *ctx.pCmdStream);
    if (bLeave) EmitModeLeavePackets(pdev, *ctx.pCmdStream);
    // The mode packets have overwritten the stage register. EmitDirtyGroups tests the bits after
    // this call, so the real values follow in the same emission.
    if (bEnter || bLeave) ctx.hw.dwHwDirty |= HWDIRTY_TEXTURE | HWDIRTY_PIXEL;
    flLoaded = flWanted;
}

void MapUnitAddresses(D3DContext& ctx) {
    RegisterImages& hw = ctx.hw;
    for (ULONG iUnit = 0; iUnit < kTextureUnits; ++iUnit) {
        const ULONG iStage = ctx.stages.dwUnitStage[iUnit];
        hw.aUnitAddrImage[iUnit] = {0, 0, hw.adwTexImage8A[iStage] | texture_size::kSetupCopy,
                                    hw.adwTexImage8B[iStage] | texture_size::kSetupCopy};
    }
}

bool UsesCombiner(const RegisterImages& hw) {
    return (hw.dwTriDrawCtl & draw::kOperationMask) == draw::kTexturedFill;
}

void EmitTargetGroup(StreamWriter& stream, D3DContext& ctx) {
    RegisterImages& hw = ctx.hw;
    const bool bCombiner = UsesCombiner(hw);
    stream.EnsureRoom(kTargetGroupRoom);
    PacketCursor out = ReservePacketsAmply(stream, 3 + bCombiner);
    if (bCombiner) {
        // The two starts below pass through the texture unit, which must have a plain format for them.
        DWORD dwControl = hw.adwTexCtlImage[ctx.stages.dwUnitStage[0]] | hw.dwTexCtlGlobal;
        ReplaceField(dwControl, texture_control::kFormatMask, static_cast<ULONG>(TextureFormat::Rgb565));
        out.Packet<Reg::TextureControl>(dwControl);
        // The plain format replaced unit 0's own control word, so the texture group has to follow
        // and put it back. The target group must therefore precede it.
        hw.dwHwDirty |= HWDIRTY_TEXTURE;
    }
    const auto [dwColor, dwDepth, dwPitch] = hw.adwTargetImage;
    out.Packet<Reg::PlaneMask, Reg::TargetOrigin, Reg::DepthOrigin, Reg::TargetPitch>(
        hw.dwPlaneMaskImage, dwColor, dwDepth, dwPitch);
    // The new target is followed by two starts that only synchronize, and the new clipping comes
    // after them; the order of the three packets has to stay.
    out.Packet<Reg::Direction, Reg::DrawControl, Start(Reg::Length), Reg::DrawControl>(
        0, hw.dwTriDrawCtl, kSynchronizeOnly, hw.dwTriDrawCtl);
    out.Packet<Start(Reg::Length), Reg::ClipTop, Reg::ClipBottom, Reg::ClipX>(
        kSynchronizeOnly, hw.dwClipTopImage, hw.dwClipBottomImage, hw.dwClipXImage);
}

DWORD CombinerWord(const D3DContext& ctx, ULONG iUnit) {
    if (!UsesCombiner(ctx.hw)) return combine_color::kResultIsProduct;
    // On the second walk both units pass their first argument through, for color and alpha,
    // whatever the stages ask for.
    if (ctx.replayWalk == ReplayWalk::Second)
        return combine_color::kResultIsFirst | combine_alpha::kResultIsFirst;
    return ctx.hw.adwTexImageBE[ctx.stages.dwUnitStage[iUnit]];
}

void EmitPixelGroup(StreamWriter& stream, const D3DContext& ctx) {
    const RegisterImages& hw = ctx.hw;
    PacketCursor out = ReservePacketsAmply(stream, 3);
    out.Packet<Reg::FogColor, Reg::DrawControl, Reg::PixelFormat>(hw.dwFogColorImage, hw.dwTriDrawCtl,
                                                                  hw.dwAccessImage);
    out.Packet<Reg::StencilReference, Reg::StencilOperation, Reg::CoordinateControl,
               Reg::SecondCoordinateControl>(hw.dwStencilRefImage, hw.dwStencilOpImage, hw.dwTexCoordCtlImage,
                                             hw.dwTexCoordCtlImage);
    out.Packet<Reg::Foreground, Reg::Pad, Reg::Combiner0, Reg::Combiner1>(
        hw.dwTexFactorImage, CombinerWord(ctx, 0), CombinerWord(ctx, 1));
}

void WriteMipOrigins(PacketCursor& out, const RegisterImages& hw, ULONG iStage) {
    out.Packet<Reg::MipOrigin1, Reg::MipOrigin2, Reg::MipOrigin3, Reg::MipOrigin4>(
        hw.adwTexImageA9[iStage], hw.adwTexImageAA[iStage], hw.adwTexImageAB[iStage],
        hw.adwTexImageAC[iStage]);
}

DWORD StageWord(const D3DContext& ctx, ULONG iUnit) {
    return ctx.hw.adwTexStageImage[ctx.stages.dwUnitStage[iUnit]] | ctx.hw.dwStageGlobal;
}

void EmitFirstUnit(StreamWriter& stream, const D3DContext& ctx) {
    const RegisterImages& hw = ctx.hw;
    const ULONG iStage = ctx.stages.dwUnitStage[0];
    const auto [dwU, dwV, dwWidth, dwHeight] = hw.aUnitAddrImage[0];
    PacketCursor out = ReservePacketsAmply(stream, 6);
    out.Packet<Reg::BumpLuminance, Reg::BumpMatrix, Reg::Blend>(hw.adwTexImageBD[iStage],
                                                                hw.adwTexImageBC[iStage], hw.dwBlendImage);
    out.Packet<Reg::TextureOrigin, Reg::TextureFilter, Reg::TextureWidth, Reg::TextureHeight>(
        hw.adwTexImage89[iStage], TextureControlWord(ctx, iStage), hw.adwTexImage8A[iStage],
        hw.adwTexImage8B[iStage]);
    out.Packet<Reg::TextureControl, Reg::TextureKeyLow, Reg::TextureKeyHigh, Reg::Direction>(
        hw.adwTexCtlImage[iStage] | hw.dwTexCtlGlobal, hw.adwColorKeyLowImage[iStage],
        hw.adwColorKeyHighImage[iStage], 0);
    WriteMipOrigins(out, hw, iStage);
    out.Packet<Reg::TextureStage, Start(Reg::Length), Reg::TextureStage, Start(Reg::Length)>(
        StageWord(ctx, 0), kSynchronizeOnly, StageWord(ctx, 0), kSynchronizeOnly);
    out.Packet<Reg::Unit0ScreenU, Reg::Unit0ScreenV, Reg::Unit0Width, Reg::Unit0Height>(dwU, dwV, dwWidth,
                                                                                        dwHeight);
}

void EmitSecondUnit(StreamWriter& stream, const D3DContext& ctx) {
    const RegisterImages& hw = ctx.hw;
    const ULONG iStage = ctx.stages.dwUnitStage[1];
    const auto [dwU, dwV, dwWidth, dwHeight] = hw.aUnitAddrImage[1];
    PacketCursor out = ReservePacketsAmply(stream, 5);
    // kSelectUnit1 comes first, on top of unit 0's word, because the texture registers after it
    // are the same ones that EmitFirstUnit wrote and now have to reach unit 1.
    out.Packet<Reg::TextureStage, Reg::TextureControl, Reg::TextureKeyLow, Reg::TextureWidth>(
        StageWord(ctx, 0) | texture_stage::kSelectUnit1, hw.adwTexCtlImage[iStage] | hw.dwTexCtlGlobal,
        hw.adwColorKeyLowImage[iStage], hw.adwTexImage8A[iStage]);
    out.Packet<Reg::TextureHeight, Reg::TextureOrigin, Reg::Blend, Reg::TextureFilter>(
        hw.adwTexImage8B[iStage], hw.adwTexImage89[iStage], hw.dwBlendImage, TextureControlWord(ctx, iStage));
    WriteMipOrigins(out, hw, iStage);
    out.Packet<Reg::TextureKeyHigh, Reg::TextureStage>(hw.adwColorKeyHighImage[iStage], StageWord(ctx, 1));
    out.Packet<Reg::Unit1ScreenU, Reg::Unit1ScreenV, Reg::Unit1Width, Reg::Unit1Height>(dwU, dwV, dwWidth,
                                                                                        dwHeight);
}

// Aims the drawing at the larger buffer, and widens the clipping to match.
void EmitAntiAliasTarget(StreamWriter& stream, D3DContext& ctx) {
    // These are copies for RemapToAntiAliasBuffer to change. The images in ctx.hw go on describing
    // the plain target.
    auto [dwColor, dwDepth, dwPitch] = ctx.hw.adwTargetImage;
    const DWORD flMode = RemapToAntiAliasBuffer(*ctx.pPDev, dwColor, dwDepth, dwPitch);
    if (flMode == 0) SetRenderState(ctx, D3DRENDERSTATE_ANTIALIAS, D3DANTIALIAS_NONE);

    const RenderTarget& target = ctx.target;
    DWORD dwClipX = ctx.hw.dwClipXImage;
    DWORD dwClipBottom = ctx.hw.dwClipBottomImage;
    if (flMode & (aa_mode::kTwoByTwo | aa_mode::kTwoByOne)) {
        const ULONG cSamples = flMode & aa_mode::kTwoByTwo ? 4 : 2;
        // The clip bottom is an amount of texels, not a row: a target of 640 by 480 at two by two
        // gives 640 * 480 * 4 = 1,228,800.
        dwClipBottom = target.dwRTPitchTexels * target.dwRTRows * cSamples;
        // The high half holds the last column, so it doubles and gains 1: 639 becomes 1279.
        dwClipX = 2 * dwClipX + PackHalves(1, 0);
    } else if (flMode & aa_mode::kOneAndAHalf) {
        dwClipBottom = target.dwRTRows * dwPitch * 3 / 2;
        // The high half grows by half, again counted to the last column: 639 + 319 + 1 = 959, the
        // end of a width of 960.
        dwClipX += PackHalves((dwClipX >> 16) / 2 + 1, 0);
    }

    PacketCursor out = ReservePacketsAmply(stream, 2);
    out.Packet<Reg::TargetOrigin, Reg::DepthOrigin>(dwColor, dwDepth);
    out.Packet<Reg::TargetPitch, Reg::ClipX, Reg::ClipTop, Reg::ClipBottom>(
        dwPitch, dwClipX, ctx.hw.dwClipTopImage, dwClipBottom);
}

void EmitDirtyGroups(D3DContext& ctx) {
    EmitModeChange(ctx);
    AdjustTextureFilters(ctx);
    MapUnitAddresses(ctx);

    StreamWriter out{*ctx.pCmdStream};
    // A reference, not a copy: EmitTargetGroup can set HWDIRTY_TEXTURE, and the texture test below
    // then has to find it.
    const DWORD& flDirty = ctx.hw.dwHwDirty;
    if (flDirty & HWDIRTY_TARGET) EmitTargetGroup(out, ctx);
    if (flDirty & HWDIRTY_PIXEL) EmitPixelGroup(out, ctx);
    if (flDirty & HWDIRTY_TEXTURE) {
        EmitFirstUnit(out, ctx);
        if (ctx.stages.dwTextureCount > 1) EmitSecondUnit(out, ctx);
    }
    if (flDirty & HWDIRTY_MODE) SelectVertexProgram(ctx);
    // After the target group, whose origins, pitch and clipping it replaces, and at every emission
    // while the result is set, not just when the target is dirty.
    if (ctx.antiAlias.dwAntiAliasResult) EmitAntiAliasTarget(out, ctx);
    out.Submit();
}

// The filters' shortcuts, and what the first walk of a replay leaves out, hold for one emission only.
void EmitAdjustedImages(D3DContext& ctx) {
    RegisterImages& hw = ctx.hw;
    const DWORD dwStageGlobal = hw.dwStageGlobal;
    const DWORD dwAccessImage = hw.dwAccessImage;
    // The first walk goes without specular and fog. The saved words are put back below, so the
    // next emission starts from the full images.
    if (ctx.replayWalk == ReplayWalk::First) {
        hw.dwStageGlobal &= ~texture_stage::kSpecular;
        hw.dwAccessImage &= ~pixel_format::kFog;
    }
    EmitDirtyGroups(ctx);
    hw.dwStageGlobal = dwStageGlobal;
    hw.dwAccessImage = dwAccessImage;
}

bool SamplesAlternateCopy(const D3DContext& ctx) {
    const TextureStages& stages = ctx.stages;
    return ctx.hw.dwPixelFeatureFlags && stages.bAlternateCopy && stages.dwTextureCount > 1 &&
           !stages.abStageAniso[stages.dwUnitStage[0]];
}

void ClaimStream(D3DContext& ctx) {
    // While the same context goes on emitting, its dirty bits say what there is to resend. After
    // another one, the registers, the vertex engine's state and the blend matrices have to be sent
    // anew.
    if (ctx.pCmdStream->pvOwnerContext == &ctx) return;
    ctx.pCmdStream->pvOwnerContext = &ctx;
    ctx.hw.dwHwDirty = HWDIRTY_ALL;
    ctx.ve.dwVeDirty = upload::kAll;
    ctx.ve.dwBlendUploadMask = kAllMatrices;
}

// Reads the application's stage states, not the filter images, so what AdjustTextureFilters writes
// there does not change the answer on the next run.
bool IsTrilinear(const TextureStages& stages, ULONG iStage) {
    return stages.adwTSS[iStage][D3DTSS_MINFILTER] == D3DTFN_LINEAR &&
           stages.adwTSS[iStage][D3DTSS_MIPFILTER] == D3DTFP_LINEAR;
}

// The frame buffer's blender does what the third stage would have done to the result of the first two.
ULONG ThirdStageBlend(DWORD dwColorOp) {
    using enum BlendFactor;
    // With S from the third stage's texture and D already in the frame buffer, the two factors
    // give S * first + D * second. MODULATE2X is thus S * D + D * S: 0.5 and 0.5 make 0.25 + 0.25
    // = 0.5. An operation not listed gets zeros, and the result is black.
    switch (dwColorOp) {
        case D3DTOP_MODULATE: return blend::Factors(OtherColor, Zero);
        case D3DTOP_MODULATE2X: return blend::Factors(OtherColor, OtherColor);
        case D3DTOP_ADD: return blend::Factors(One, One);
        case D3DTOP_BLENDTEXTUREALPHA: return blend::Factors(SourceAlpha, InverseSourceAlpha);
        case D3DTOP_MODULATEALPHA_ADDCOLOR: return blend::Factors(One, SourceAlpha);
        case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return blend::Factors(One, InverseSourceAlpha);
        default: return blend::Factors(Zero, Zero);
    }
}

}  // namespace

void TakeEngineFor3D(D3DContext& ctx) {
    AdapterShared& shared = *ctx.pPDev->pAdapterShared;
    if (shared.engineOwner == EngineOwner::Direct3D) return;

    CommandStream* const pDirectDraw = shared.pDirectDrawStream;
    if (pDirectDraw && shared.engineOwner != EngineOwner::DirectDrawStream) StreamWaitIdle(*pDirectDraw);
    if (pDirectDraw && shared.engineOwner == EngineOwner::OpenGL) {
        StreamWriter out{*pDirectDraw};
        // Writes the counter's current value again without advancing it, so no new fence number is
        // used up.
        WriteFencePacket(ReservePacketsAmply(out, 1), shared.ulFenceCounter);
        out.Submit();
    }
    SetEngineOwner(*ctx.pPDev, EngineOwner::Direct3D);
    ctx.hw.dwHwDirty = HWDIRTY_ALL;

    // This context may never emit, and the registers are no longer the other one's either.
    if (ctx.pCmdStream->pvOwnerContext != &ctx) ctx.pCmdStream->pvOwnerContext = nullptr;
}

void EmitContextState(D3DContext& ctx) {
    if (ctx.hw.dwPixelFeatureFlags) LoadStagePalettes(ctx);
    if (SamplesAlternateCopy(ctx)) PrepareAlternateCopy(ctx);
    // Has to come before the test of the dirty bits, since it sets them all when another context
    // held the stream.
    ClaimStream(ctx);
    if (ctx.hw.dwHwDirty == 0) return;

    if (SamplesAlternateCopy(ctx)) {
        // The copy's images stand in for one emission only; restoring them leaves the context with
        // those of its own texture.
        const SubstitutedImages own = SubstituteAlternateTexture(ctx, kCopiedStage);
        EmitAdjustedImages(ctx);
        RestoreAlternateTexture(ctx, kCopiedStage, own);
    } else {
        EmitAdjustedImages(ctx);
    }
    ctx.hw.dwHwDirty = 0;
}

void EmitModeWordPacket(PDEV& pdev, CommandStream& stream) {
    StreamWriter writer{stream};
    const ULONG flLoaded = pdev.pAdapterShared->ulTextureStage;
    ReservePacketsAmply(writer, 1)
        .Packet<Reg::TextureStage, Reg::TextureWidth, Reg::TextureHeight, Reg::TextureStage>(flLoaded, 0, 0,
                                                                                             flLoaded);
}

void EmitModeLeavePackets(PDEV& pdev, CommandStream& stream) {
    StreamWriter writer{stream};
    PacketCursor out = ReservePacketsAmply(writer, 3);
    // The fill has to pass before the mode changes. The fence after it repeats the current counter
    // and does not advance it.
    WriteFlushingFill(out);
    out.Packet<Start(Reg::Length), Reg::Pad, Reg::Fence>(1, pdev.pAdapterShared->ulFenceCounter);
    // The register goes through 0 and then both modes, with a start after each. The wanted word
    // comes with the texture group that EmitModeChange marks dirty.
    out.Packet<Reg::TextureStage, Start(Reg::Length), Reg::TextureStage, Start(Reg::Length)>(
        0, 0, kBothTexturingModes, 0);
}

void EmitModeEnterPackets(PDEV& pdev, CommandStream& stream) {
    StreamWriter writer{stream};
    writer.EnsureRoom(kModeEnterRoom);
    PacketCursor out = ReservePacketsAmply(writer, 2);
    WriteFlushingFill(out);
    out.Packet<Reg::Fence, Reg::TextureStage, Start(Reg::Length)>(pdev.pAdapterShared->ulFenceCounter,
                                                                  kBothTexturingModes, 0);
}

void AdjustTextureFilters(D3DContext& ctx) {
    using namespace texture_stage;
    RegisterImages& hw = ctx.hw;
    const DriverOptions& options = ctx.pPDev->options;
    hw.dwStageGlobal &= ~(kFastTrilinear | kFastAnisotropic | kDitheredLevels);

    // The fast shortcuts are for one texture unit at work: they look at unit 0's stage and return.
    // The dithering below is left to the second combiner.
    if (!(hw.dwStageGlobal & kSecondCombiner)) {
        const ULONG iStage = ctx.stages.dwUnitStage[0];
        const bool bAnisotropic =
            (hw.adwTexFilterImage[iStage] & texture_filter::kMask) == texture_filter::kAnisotropic;
        SetFlags(hw.dwStageGlobal, kFastTrilinear, options.bFastTrilinear && IsTrilinear(ctx.stages, iStage));
        SetFlags(hw.dwStageGlobal, kFastAnisotropic, options.bFastAnisotropic && bAnisotropic);
        return;
    }
    for (const ULONG iStage : ctx.stages.dwUnitStage) {
        if (!options.bTrilinearDither || !IsTrilinear(ctx.stages, iStage)) continue;
        // The blend between two mip levels is given up for the nearest one, and the dither flag
        // makes up for it.
        ReplaceField(hw.adwTexFilterImage[iStage], texture_filter::kMask,
                     texture_filter::kBilinearInNearestLevel);
        hw.adwTexStageImage[iStage] |= kDitheredLevels;
    }
}

// A bump map is filtered only under this one luminance scale and offset.
DWORD TextureControlWord(const D3DContext& ctx, ULONG iStage) {
    constexpr DWORD kFilteredScale = FloatBitsOf(0.5f);
    constexpr DWORD kFilteredOffset = FloatBitsOf(0.25f);
    const DWORD dwFilter = ctx.hw.adwTexFilterImage[iStage];
    const D3DSurfaceRecord* const pTexture = ctx.stages.apStageTexRecord[iStage];
    if (!pTexture || !(pTexture->ddpf.dwFlags & (DDPF_BUMPLUMINANCE | DDPF_BUMPDUDV))) return dwFilter;

    const DWORD* const pdwStates = ctx.stages.adwTSS[iStage];
    // The states hold floats as raw bits, so only exactly 0.5 and 0.25 match.
    const bool bFiltered = pdwStates[D3DTSS_BUMPENVLSCALE] == kFilteredScale &&
                           pdwStates[D3DTSS_BUMPENVLOFFSET] == kFilteredOffset;
    return bFiltered ? dwFilter : dwFilter & ~(texture_filter::kMask | texture_filter::kEnlargingMask);
}

// The changed images and stage mapping stay in the context when this returns, so drawing in the
// usual way again needs them set back.
void SetupThirdStagePass(D3DContext& ctx) {
    RegisterImages& hw = ctx.hw;
    TextureStages& stages = ctx.stages;
    // With the stream already claimed, ClaimStream returns early and the vertex engine's uploads
    // are not repeated; the register groups are marked dirty by hand below.
    ctx.pCmdStream->pvOwnerContext = &ctx;
    hw.dwModeWord &= ~mode_word::kTwoTextures;
    hw.dwStageGlobal &= ~texture_stage::kSecondCombiner;
    // Unit 0 now takes both its texture and its coordinates from the third stage, and the mappings
    // below have to run after this change.
    stages.dwUnitStage[0] = stages.dwUnitCoordStage[0] = kThirdStage;
    stages.dwTextureCount = 1;
    MapTexWrap(ctx);
    MapTexProjection(ctx);
    MapDitherUnits(ctx);

    // Just the pixels that the first walk drew, and no depth is stored again.
    if (hw.dwModeWord & mode_word::kZTest) draw::kDepthTest.Set(hw.dwTriDrawCtl, Comparison::Equal);
    hw.dwTriDrawCtl |= draw::kInterpolated;
    ReplaceField(hw.dwBlendImage, blend::kFactorsMask,
                 ThirdStageBlend(stages.adwTSS[kThirdStage][D3DTSS_COLOROP]));

    hw.dwHwDirty = HWDIRTY_ALL;
    EmitContextState(ctx);
}
