// Gradient fills. The drawing engine shades rectangles; triangles are left to the graphics engine.
#include <algorithm>
#include <span>

#include "chip/draw_control.h"
#include "chip/texture.h"
#include "core/destination.h"
#include "gdi2d/clip.h"
#include "gdi2d/punt.h"
#include "platform/ddi.h"

namespace {

// A vertex has 8-bit levels with this many bits of fraction.
constexpr ULONG kVertexFractionBits = 8;

// A view of the caller's arrays, valid only during the call.
struct GradientMesh {
    std::span<const TRIVERTEX> vertices;
    std::span<const GRADIENT_RECT> rects;
    bool bHorizontal;
};

// One colour component across a rectangle, from its top left corner.
struct Ramp {
    LONG lStart;
    LONG lPerPixel;
    LONG lPerLine;
};

// The rectangle must not be empty, as its width or height is the divisor. From 0x1000 to 0x3000
// over 16 pixels the step is 0x200, times kScale; a falling level gives a negative step. Division
// rounds towards zero, so a ramp never runs past lTo.
Ramp RampBetween(LONG lFrom, LONG lTo, const RECTL& rcl, bool bHorizontal) {
    constexpr LONG kScale = 1 << (kLevelFractionBits - kVertexFractionBits);
    const LONG lRise = (lTo - lFrom) * kScale;
    if (bHorizontal) return {lFrom * kScale, lRise / Width(rcl), 0};
    return {lFrom * kScale, 0, lRise / Height(rcl)};
}

void ShadeRect(const DrawingSurface& target, const TRIVERTEX& first, const TRIVERTEX& second,
               bool bHorizontal, const RECTL& rclClip) {
    // The two vertices may be any pair of opposite corners, so the rectangle is put in order here.
    const RECTL rcl = {std::min(first.x, second.x), std::min(first.y, second.y), std::max(first.x, second.x),
                       std::max(first.y, second.y)};
    // Also keeps RampBetween from dividing by zero.
    if (IsRectEmpty(rcl) || !RectsOverlap(rcl, rclClip)) return;

    // A ramp starts at the left or top edge. With x going from 90 to 10 in a horizontal fill, the
    // second vertex has the left edge's colour. Only the axis of the gradient counts.
    const bool bReversed = bHorizontal ? first.x > second.x : first.y > second.y;
    const TRIVERTEX& from = bReversed ? second : first;
    const TRIVERTEX& to = bReversed ? first : second;
    const Ramp red = RampBetween(from.Red, to.Red, rcl, bHorizontal);
    const Ramp green = RampBetween(from.Green, to.Green, rcl, bHorizontal);
    const Ramp blue = RampBetween(from.Blue, to.Blue, rcl, bHorizontal);
    const ULONG cPitch = target.Surface().cPitch;

    // The chip gets the whole rectangle and clips it, so that the pieces of a gradient fit together exactly.
    PacketCursor out = ChannelWriter{target.Device()}.ReservePackets(4);
    out.Packet<Reg::ClipTop, Reg::ClipBottom, Reg::ClipX>(rclClip.top * cPitch, (rclClip.bottom - 1) * cPitch,
                                                          InclusiveXWord(rclClip));
    out.Packet<Reg::XBounds, Reg::YAndHeight, Reg::RedStart, Reg::RedPerPixel>(XWord(rcl), YWord(rcl),
                                                                               red.lStart, red.lPerPixel);
    out.Packet<Reg::RedPerLine, Reg::GreenStart, Reg::GreenPerPixel, Reg::GreenPerLine>(
        red.lPerLine, green.lStart, green.lPerPixel, green.lPerLine);
    // The register marked as the start comes last, when bounds, limits and all three ramps are in
    // place.
    out.Packet<Reg::BlueStart, Reg::BluePerPixel, Reg::BluePerLine, Start(Reg::Pad)>(
        blue.lStart, blue.lPerPixel, blue.lPerLine);
}

// Sets up the engine once for a clip rectangle, then sends each rectangle of the mesh through
// ShadeRect.
void FillGradientRects(const DrawingSurface& target, const GradientMesh& mesh, const RECTL& rclClip) {
    constexpr ULONG kShadedFill =
        draw::kFill | draw::kInterpolated | draw::kUprightEdges | draw::kForward | draw::Rop(kRopCopy);
    PDEV& pdev = target.Device();
    const ULONG ulTextureStage = pdev.d3d.pBlock->settings.dwTexCacheModeBits;

    SetDestination(pdev, target.Surface());
    ChannelWriter out{pdev};
    out.Packet<Reg::TextureStage, Reg::DrawControl, Reg::Blend>(ulTextureStage, kShadedFill, blend::kReplace);
    // The shared record has to agree with what the register was just given.
    pdev.pAdapterShared->ulTextureStage = ulTextureStage;

    for (const GRADIENT_RECT& corners : mesh.rects) {
        ShadeRect(target, mesh.vertices[corners.UpperLeft], mesh.vertices[corners.LowerRight],
                  mesh.bHorizontal, rclClip);
    }
    out.Kick();
    // The chip has drawn into video memory only, so a copy in system memory no longer matches.
    DropSystemCopy(target.Surface());
}

// Decides for the whole call before anything is drawn. Every vertex is checked, even one that no
// rectangle uses. The test for a device surface comes before Device() is asked for its mode.
bool CanShade(const DrawingSurface& target, std::span<const TRIVERTEX> vertices, ULONG ulMode) {
    const auto inReach = [](const TRIVERTEX& vertex) { return FitsCoordinates(POINTL{vertex.x, vertex.y}); };
    return ulMode != GRADIENT_FILL_TRIANGLE && target.IsDevice() &&
           target.Device().mode.iBitmapFormat != BMF_24BPP && std::ranges::all_of(vertices, inReach);
}

BOOL PuntGradientFill(SURFOBJ* psoDst, CLIPOBJ* pco, XLATEOBJ* pxlo, const TRIVERTEX* pVertex,
                      ULONG cVertices, const void* pvMesh, ULONG cMesh, const RECTL* prclExtents,
                      const POINTL* pptlDitherOrg, ULONG ulMode) {
    // EngGradientFill gets the surface that PuntDrawing passes in, not psoDst; all other arguments
    // stay as they came.
    return PuntDrawing(psoDst, pco, *prclExtents, [&](SURFOBJ* psoTo) {
        return EngGradientFill(psoTo, pco, pxlo, pVertex, cVertices, pvMesh, cMesh, prclExtents,
                               pptlDitherOrg, ulMode);
    });
}

}  // namespace

BOOL APIENTRY DrvGradientFill(SURFOBJ* psoDst, CLIPOBJ* pco, XLATEOBJ* pxlo, const TRIVERTEX* pVertex,
                              ULONG cVertices, const void* pvMesh, ULONG cMesh, const RECTL* prclExtents,
                              const POINTL* pptlDitherOrg, ULONG ulMode) {
    const DrawingSurface target = ResolveSurface(psoDst);
    const std::span vertices{pVertex, cVertices};
    if (!CanShade(target, vertices, ulMode)) {
        return PuntGradientFill(psoDst, pco, pxlo, pVertex, cVertices, pvMesh, cMesh, prclExtents,
                                pptlDitherOrg, ulMode);
    }

    RECTL rclVisible;
    // Nothing visible counts as success, because the fill is then complete.
    if (!VisibleBounds(target, pco, *prclExtents, rclVisible)) return TRUE;
    // The cast holds only because CanShade has turned triangles away, whose mesh elements have
    // another layout.
    const GradientMesh mesh{
        vertices, {static_cast<const GRADIENT_RECT*>(pvMesh), cMesh}, ulMode == GRADIENT_FILL_RECT_H};
    // Lives until the return, and so spans the drawing for all clip rectangles.
    const DrawingBracket bracket{target, pco, rclVisible};
    // The whole mesh is gone through for each clip rectangle, and ShadeRect skips what does not
    // overlap. Ramps always start at the unclipped corner, so colours meet at the clip's seams.
    ForEachClipRect(pco, rclVisible, [&](const RECTL& rclClip) { FillGradientRects(target, mesh, rclClip); });
    return TRUE;
}
