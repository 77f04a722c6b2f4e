#include "d3d/texture_pass.h"

#include "chip/combiner.h"
#include "d3d/ample_room.h"
#include "d3d/context.h"
#include "d3d/state_emission.h"
#include "directdraw/copy_walk.h"
#include "directdraw/surface_record.h"
#include "directdraw/texture_axis.h"

namespace {

constexpr ULONG kLongestSourceLine = 2048;  // bytes that one fill can read
constexpr ULONG kPassFactor = 0xFF00FF00;
constexpr ULONG kTexelTimesAlpha =
    combine_color::kResultIsProduct | combine_color::kWeighFirst | combine_color::kWeightIsTexel;

// One texel for each pixel, sampled at its middle.
struct PassAxis {
    ULONG ulSizeWord;
    ULONG ulStep;

    explicit PassAxis(ULONG cTexels)
        : ulSizeWord{SizeWordOf(cTexels, kReciprocal, LogTextureSize(cTexels))},
          ulStep{TexelStep(LogTextureSize(cTexels))} {}

    ULONG At(ULONG iTexel) const { return iTexel * ulStep + ulStep / 2; }

private:
    static constexpr ULONG kReciprocal = 0x1F;
};

ULONG TargetFormatOf(TextureFormat format) {
    using namespace pixel_format;
    return format == TextureFormat::Argb8888 ? kFourBytes : kTwoBytes | kFiveBitGreen;
}

void WriteTarget(PacketCursor& out, const D3DContext& ctx, ULONG ulOrigin, TextureFormat format) {
    out.Packet<Reg::TextureStage, Reg::TextureWidth, Reg::TextureHeight, Reg::PlaneMask>(0, 0, 0, kAllPlanes);
    out.Packet<Reg::TargetOrigin, Reg::TextureStage, Reg::Blend, Reg::PixelFormat>(
        TargetChipAddress(*ctx.pPDev, ulOrigin), ctx.Settings().dwTexCacheModeBits,
        blend::kReplace | blend::kAlphaChannel, TargetFormatOf(format));
}

void WriteSource(PacketCursor& out, const D3DSurfaceRecord& level, const PassAxis& u, const PassAxis& v) {
    const TextureFormat format{level.dwTexCtl & texture_control::kFormatMask};
    out.Packet<Reg::TargetPitch, Reg::TextureWidth, Reg::TextureHeight, Reg::TextureUPerPixel>(
        level.dwPitchTexels, u.ulSizeWord, v.ulSizeWord, u.ulStep);
    out.Packet<Reg::TextureUPerLine, Reg::TextureVPerPixel, Reg::TextureVPerLine,
               Reg::TextureDivisorPerPixel>(0, 0, v.ulStep, 0);
    out.Packet<Reg::TextureDivisorPerLine, Reg::TextureUStart, Reg::TextureVStart, Reg::TextureDivisorStart>(
        0, u.At(0), v.At(0), kFlatTextureDivisor);
    out.Packet<Reg::TextureOrigin, Reg::Combiner0, Reg::Combiner1, Reg::TextureControl>(
        level.pDdSurface->ulChipAddrTagged, kTexelTimesAlpha, kTexelTimesAlpha,
        BlitTextureControl(format, level.dwPitchTexels));
}

// Each line is addressed as a part of the first, so many pitches further to the right.
void DrawFurtherLines(StreamWriter& stream, const D3DSurfaceRecord& level) {
    for (ULONG iLine = 1; iLine < level.dwRows; ++iLine) {
        const ULONG x = iLine * level.dwPitchTexels;
        ReservePacketsAmply(stream, 1).Packet<Reg::Pad, Reg::XBounds, Reg::Y, Start(Reg::Length)>(
            PackHalves(x + level.dwWidth, x), 0, 1);
    }
}

void TexturePassLevel(D3DContext& ctx, const D3DSurfaceRecord& level, ULONG ulOrigin, bool bWide) {
    const TextureFormat format = CopyFormat(level, bWide);
    const PassAxis u{level.dwWidth};
    const PassAxis v{level.dwRows};
    const bool bSplit = level.dwWidth * level.dwBytesPerPixel > kLongestSourceLine;
    const bool bLineByLine = level.dwPitchTexels < kCopyPitchStep;
    const ULONG cLeft = bSplit ? level.dwWidth / 2 : level.dwWidth;
    const ULONG cLines = bLineByLine ? 1 : level.dwRows;

    StreamWriter stream{*ctx.pCmdStream};
    PacketCursor out = ReservePacketsAmply(stream, 8);
    WriteTarget(out, ctx, ulOrigin, format);
    WriteSource(out, level, u, v);
    out.Packet<Reg::TextureFilter, Reg::TextureKeyLow, Reg::TextureKeyHigh, Reg::XBounds>(
        texture_filter::kNearest, kNoTextureKey, kNoTextureKey, PackHalves(cLeft, 0));
    out.Packet<Reg::DrawControl, Reg::Y, Reg::Foreground, Start(Reg::Length)>(
        kTexturedControl | draw::kNoClip, 0, kPassFactor, cLines);
    if (bSplit) {
        out = ReservePacketsAmply(stream, 2);
        out.Packet<Reg::TextureUStart, Reg::TextureVStart, Reg::XBounds, Reg::Y>(
            u.At(cLeft), v.At(0), PackHalves(level.dwWidth, cLeft), 0);
        out.Packet<Start(Reg::Length)>(cLines);
    }
    if (bLineByLine) DrawFurtherLines(stream, level);

    ctx.pPDev->pAdapterShared->ulTextureStage = ctx.Settings().dwTexCacheModeBits;
    stream.Submit();
}

}  // namespace

bool RunTexturePass(D3DContext& ctx, const D3DSurfaceRecord& texture, AlternateCopyRecord& copy) {
    PDEV& pdev = *ctx.pPDev;
    StreamWriter out{*ctx.pCmdStream};
    EmitModeWordPacket(pdev, *ctx.pCmdStream);
    EmitModeLeavePackets(pdev, *ctx.pCmdStream);
    out.Submit();

    const D3DSurfaceRecord* pLevel = &texture;
    for (ULONG i = 0; i < copy.cLevelsHeld && pLevel && pLevel->pDdSurface; ++i, pLevel = LevelBelow(*pLevel))
        TexturePassLevel(ctx, *pLevel, copy.adwLevelAddr[i], copy.bWide);

    ReservePacketsAmply(out, 1).Packet<Reg::Pad, Reg::Pad, Reg::Pad, Reg::Fence>(
        pdev.pAdapterShared->ulFenceCounter);
    out.Submit();
    ctx.hw.dwHwDirty = HWDIRTY_ALL;
    copy.dwState = copy_state::kCurrent;
    return true;
}
