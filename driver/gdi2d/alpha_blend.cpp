/*
 * Blends a rectangle onto another of the same size with one constant alpha, using the chip's
 * texture unit, and hands calls of other kinds to the graphics engine. Texture and blend state
 * that stays the same is written once, as a packet list in a page; each blend then sends only what
 * differs and names the list by its bus address. The chip path is open only while that page
 * exists. A blend waits for the fence of the one before, then issues its own and kicks the
 * channel.
 */
#include "gdi2d/alpha_blend.h"

#include "core/depth.h"
#include "core/destination.h"
#include "gdi2d/clip.h"
#include "gdi2d/preset_page.h"
#include "gdi2d/punt.h"
#include "gdi2d/transfer.h"
#include "platform/ddi.h"

namespace {

// Every source counts as a texture of the greatest height, so that the list can hold all that is vertical.
constexpr ULONG kLogHeight = LogTextureSize(kMaxTextureSize);

// Returns the list's size in bytes.
ULONG WritePresetList(const AlphaPacketPage& page) {
    constexpr ULONG kBlend = blend::Factors(BlendFactor::SourceAlpha, BlendFactor::InverseSourceAlpha) |
                             blend::kAlphaChannel | blend::kInterpolatedAlpha;
    ULONG* const pulList = static_cast<ULONG*>(page.memory.pv);

    PacketCursor out{pulList};
    out.Packet<Reg::Combiner0, Reg::Combiner1, Reg::TextureStage, Reg::Blend>(0, 0, page.ulTextureStage,
                                                                              kBlend);
    // The height can be fixed here because it is the same for each source. The width follows the
    // source's pitch, so BlendRect sends it.
    out.Packet<Reg::TextureHeight, Reg::TextureKeyLow, Reg::TextureFilter, Reg::TextureUPerLine>(
        TextureSizeWord(kMaxTextureSize, kLogHeight), kNoTextureKey, texture_filter::kNearest, 0);
    // V moves by one texel a line and not at all along a line; U does the opposite, with its step
    // per pixel coming from BlendRect.
    out.Packet<Reg::TextureVPerPixel, Reg::TextureVPerLine, Reg::TextureDivisorPerPixel,
               Reg::TextureDivisorPerLine>(0, TexelStep(kLogHeight), 0, 0);
    // Both alpha steps are zero, so the AlphaStart of each rectangle holds over all of it.
    out.Packet<Reg::TextureDivisorStart, Reg::AlphaPerPixel, Reg::AlphaPerLine, Reg::DrawControl>(
        kFlatTextureDivisor, 0, 0, kBlendedRectangle);
    return (out.Position() - pulList) * sizeof(ULONG);
}

// The texture words have no room for more, and the list's 16-bit format is 5-6-5.
bool CanReadAsTexture(const DrawingSurface& source, const RECTL& rclSrc) {
    // The pitch is tested, not the width, since BlendRect passes the pitch as the texture's width.
    // The bottom edge counts, not the height: even a short rectangle fails if it ends below the
    // last line a texture can have.
    const OffscreenSurface& surface = source.Surface();
    return source.Device().alphaPage.memory && surface.ulPixelFormat != kPixelFormat555 &&
           surface.cPitch <= kMaxTextureSize && rclSrc.bottom <= static_cast<LONG>(kMaxTextureSize);
}

bool IsConstantBlend(const BLENDFUNCTION& function) {
    return function.BlendOp == AC_SRC_OVER && function.AlphaFormat != AC_SRC_ALPHA;
}

void BlendRect(PDEV& pdev, const RECTL& rcl, const OffscreenSurface& source, POINTL ptlSrc, BYTE jAlpha) {
    const AlphaPacketPage& page = pdev.alphaPage;
    const ULONG ulLogWidth = LogTextureSize(source.cPitch);

    PacketCursor out = ChannelWriter{pdev}.ReservePackets(3);
    out.Packet<Reg::TextureControl, Reg::TextureOrigin, Reg::TextureWidth, Reg::TextureUPerPixel>(
        SurfaceTextureControl(page.format, source.cPitch), source.ulOrigin,
        TextureSizeWord(source.cPitch, ulLogWidth), TexelStep(ulLogWidth));
    out.Packet<Reg::TextureUStart, Reg::TextureVStart, Reg::ListStart, Reg::ListEnd>(
        ptlSrc.x * TexelStep(ulLogWidth), ptlSrc.y * TexelStep(kLogHeight), page.memory.ulBusAddress,
        page.ulListEnd);
    // The rectangle goes last, as its YAndHeight starts the drawing, and the list and the alpha
    // must be in place by then.
    out.Packet<Reg::AlphaStart, Reg::XBounds, Start(Reg::YAndHeight)>(jAlpha << kLevelFractionBits,
                                                                      XWord(rcl), YWord(rcl));
}

// Blends are slow to draw and quick to queue: waiting for the one before keeps them from piling up.
void SubmitBlend(PDEV& pdev) {
    AdapterShared& shared = *pdev.pAdapterShared;
    shared.ulTextureStage = pdev.alphaPage.ulTextureStage;
    // The wait must come before the new fence replaces the old one. Otherwise it would be for this
    // blend, which has not been kicked yet.
    WaitForFence(shared, shared.ulAlphaBlendFence);
    shared.ulAlphaBlendFence = IssueFence(pdev);
    ChannelWriter{pdev}.Kick();
}

void BlendOnChip(const DrawingSurface& target, const DrawingSurface& source, CLIPOBJ* pco, RECTL rclDst,
                 POINTL ptlSrc, BYTE jAlpha) {
    if (!CutToSurfaces(target, source, rclDst, ptlSrc)) return;
    PDEV& pdev = target.Device();

    // Built from the rectangle and source point after the cut. It lives to the end of the
    // function, so it spans the submission too.
    const DrawingBracket bracket{pdev, target, pco, rclDst, source, RectAt(ptlSrc, SizeOf(rclDst))};
    SetDestination(pdev, target.Surface(), &source.Surface());
    ForEachClipRect(pco, rclDst, ptlSrc, [&](const RECTL& rcl, POINTL ptl) {
        BlendRect(pdev, rcl, source.Surface(), ptl, jAlpha);
    });
    SubmitBlend(pdev);
    DropSystemCopy(target.Surface());
}

}  // namespace

bool CreateAlphaPacketPage(PDEV& pdev) {
    if (!CanBlendOnChip(pdev)) return false;

    AlphaPacketPage& page = pdev.alphaPage;
    page.memory = AllocPresetPage(pdev);
    if (!page.memory) return false;

    page.format = pdev.mode.iBitmapFormat == BMF_16BPP ? TextureFormat::Rgb565 : TextureFormat::Argb8888;
    page.ulTextureStage = pdev.d3d.pBlock->settings.dwTexCacheModeBits;
    // The list is written from page.memory and page.ulTextureStage, so both must be set by now.
    page.ulListEnd = PresetListEnd(pdev, page.memory.ulBusAddress + WritePresetList(page));
    pdev.pAdapterShared->ulAlphaBlendFence = 0;
    return true;
}

void FreeAlphaPacketPage(PDEV& pdev) {
    AlphaPacketPage& page = pdev.alphaPage;
    FreePresetPage(pdev, page.memory);
    // With the memory emptied, CanReadAsTexture turns down the chip path from here on.
    page = {};
}

BOOL APIENTRY DrvAlphaBlend(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            const RECTL* prclDst, const RECTL* prclSrc, BLENDOBJ* pBlendObj) {
    const DrawingSurface target = ResolveSurface(psoDst);
    const DrawingSurface source = ResolveSurface(psoSrc);
    const BLENDFUNCTION& function = pBlendObj->BlendFunction;

    // The sizes must match because the preset steps read exactly one texel for each pixel, which
    // leaves no way to stretch.
    if (target.IsDevice() && source.IsDevice() && SizeOf(*prclDst) == SizeOf(*prclSrc) &&
        IsTrivialTranslation(pxlo) && IsConstantBlend(function) && CanReadAsTexture(source, *prclSrc)) {
        BlendOnChip(target, source, pco, *prclDst, TopLeft(*prclSrc), function.SourceConstantAlpha);
        return TRUE;
    }
    return PuntTransfer(psoDst, psoSrc, pco, *prclDst, *prclSrc, [&](SURFOBJ* psoTo, SURFOBJ* psoFrom) {
        return EngAlphaBlend(psoTo, psoFrom, pco, pxlo, prclDst, prclSrc, pBlendObj);
    });
}
