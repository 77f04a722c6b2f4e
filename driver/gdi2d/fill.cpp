/*
 * Sends rectangle fills to the drawing engine as packets. Each fill sets the destination, writes
 * its control word, colours and bounds, and ends in FinishFill, which kicks the channel and drops
 * the surface's system copy. Solid fills are then replayed into the views, while pattern fills
 * leave those to the end of the bracket. Two-colour patterns travel in the packet itself; patterns
 * of many colours are blitted from the brush cache.
 */
#include "gdi2d/fill.h"

#include "core/destination.h"
#include "display_config/views.h"
#include "gdi2d/brush.h"
#include "gdi2d/drawing_bracket.h"

namespace {

constexpr ULONG kBlackPixel = 0;
constexpr ULONG kWhitePixel = 0xFFFFFFFF;

// The pattern blit starts this many pixels left of its rectangle, where the left clip limit hides them.
constexpr LONG kPatternLead = 4;

// The row or column of a pattern that lies that far from the pattern's origin.
constexpr ULONG PatternPhase(ULONG ulDistance) {
    // The size, 8, divides the range of a ULONG, so a negative distance that has wrapped still
    // gives the right phase: -3 becomes 5.
    return ulDistance % pattern::kSize;
}

void FinishFill(const DrawingSurface& target) {
    ChannelWriter{target.Device()}.Kick();
    DropSystemCopy(target.Surface());
}

// The fill again in each view that it meets, turned as the view's copy would have turned it, so that the
// call's changed rectangle need not be copied.
void ReplayIntoViews(const DrawingSurface& target, const RECTL& rcl) {
    PDEV& pdev = target.Device();
    if (!DrawsIntoViews(pdev, target.Surface())) return;
    ChannelWriter out{pdev};
    ForEachView(pdev.views, [&](const View& view) {
        RECTL rclPart;
        if (!ViewPart(view, rcl, rclPart)) return;
        const RECTL rclTurned = TurnedRect(view, rclPart);
        // The control word and colour of the fill just made are still in force, so only origin and
        // bounds are sent. The write to YAndHeight starts the fill, and after it the origin goes
        // back to the surface's own, where later drawing expects it.
        out.Packet<Reg::TargetOrigin, Reg::XBounds, Start(Reg::YAndHeight), Reg::TargetOrigin>(
            view.target.ulOrigin, XWord(rclTurned), YWord(rclTurned), target.Surface().ulOrigin);
        out.Kick();
    });
    // Must follow the replay into every view that the rectangle meets, because the drawing is no
    // longer marked as pending afterwards.
    pdev.views.flPending &= ~view_pending::kDrawing;
}

void FinishSolidFill(const DrawingSurface& target, const RECTL& rcl) {
    FinishFill(target);
    ReplayIntoViews(target, rcl);
}

void WriteSolidFill(const DrawingSurface& target, const RECTL& rcl, ULONG ulControl, ULONG ulColor) {
    PDEV& pdev = target.Device();
    SetDestination(pdev, target.Surface());
    // The register marked by Start sets the fill off, so it has to be the last of the packet.
    ChannelWriter{pdev}.Packet<Reg::DrawControl, Reg::Foreground, Reg::XBounds, Start(Reg::YAndHeight)>(
        ulControl & target.Surface().ulDestinationMask, ulColor, XWord(rcl), YWord(rcl));
    FinishSolidFill(target, rcl);
}

constexpr ULONG PatternOffsetWord(POINTL ptlBrush) {
    // The offset is the pattern pixel that falls on the target's (0, 0). A brush origin of (3, 1)
    // gives column 5 and row 7.
    return PatternPhase(0u - ptlBrush.x) | PatternPhase(0u - ptlBrush.y) << pattern::kRowOffsetShift;
}

// The pixel of a cached pattern that belongs at a point of the target.
ULONG PatternStart(const BrushCacheSlot& slot, POINTL ptl, POINTL ptlBrush) {
    const ULONG iRow = PatternPhase(static_cast<ULONG>(ptl.y) - ptlBrush.y);
    const ULONG iColumn = PatternPhase(static_cast<ULONG>(ptl.x) - ptlBrush.x);
    return slot.ulLinear + iRow * pattern::kColorPitch + iColumn;
}

// The end wraps within the pattern's row, except where the row is stored twice.
ULONG PatternEnd(const DisplayMode& mode, ULONG ulStart) {
    const ULONG ulEnd = ulStart + mode.brush.ulPatternEndOffset;
    if (StoredPatternWidth(mode) > pattern::kSize) return ulEnd;
    // Drops the start's column and puts the end's in its place. From column 6, an offset of 7
    // would lead to column 13 % 8 = 5 of the same row.
    return ulStart - PatternPhase(ulStart) + PatternPhase(ulEnd);
}

}  // namespace

void FastFillSolid(const DrawingSurface& target, const RECTL& rcl, ULONG ulControl, ULONG ulColor) {
    const DrawingBracket bracket{target, nullptr, rcl};
    WriteSolidFill(target, rcl, ulControl, ulColor);
}

void FastFillNoBrush(const DrawingSurface& target, const RECTL& rcl, ULONG ulControl) {
    OffscreenSurface& surface = target.Surface();
    // Clearing a surface that is already black changes nothing, so this returns before a bracket
    // is opened.
    if (surface.bKnownBlack && (ulControl & draw::kRopMask) == draw::Rop(kRopClear)) return;

    const DrawingBracket bracket{target, nullptr, rcl};
    SetDestination(target.Device(), surface);
    ChannelWriter{target.Device()}.Packet<Reg::DrawControl, Reg::XBounds, Start(Reg::YAndHeight)>(
        ulControl & surface.ulDestinationMask, XWord(rcl), YWord(rcl));
    FinishSolidFill(target, rcl);
}

void FillRectSolid(const DrawingSurface& target, const RECTL& rcl, Rop3 rop3, ULONG ulColor) {
    // Black and white are written as copies of a constant, which also gives them the linear-write
    // bit that FillRopControl reserves for copies. The caller's colour is then ignored.
    constexpr ULONG kCopy = SolidFillControl(kRop3Pattern);
    switch (rop3) {
        case kRop3Black: return WriteSolidFill(target, rcl, kCopy, kBlackPixel);
        case kRop3White: return WriteSolidFill(target, rcl, kCopy, kWhitePixel);
        default: return WriteSolidFill(target, rcl, SolidFillControl(rop3), ulColor);
    }
}

void FillRectMonoPattern(const DrawingSurface& target, const RECTL& rcl, Rop3 rop3, RealizedBrush& brush,
                         const POINTL* pptlBrush) {
    constexpr ULONG kMonoFill = draw::kFill | draw::kUprightEdges | draw::kIgnoreDirection | draw::kNoClip;
    const ULONG ulControl = (kMonoFill | FillRopControl(rop3)) & target.Surface().ulSourceMask;

    SetDestination(target.Device(), target.Surface());
    PacketCursor out = ChannelWriter{target.Device()}.ReservePackets(2);
    if (pptlBrush) {
        out.Packet<Reg::PatternOffset, Reg::DrawControl, Reg::Background, Reg::Foreground>(
            PatternOffsetWord(*pptlBrush), ulControl, brush.ulBackground, brush.ulForeground);
    } else {
        // Pad takes no value and fills the place of PatternOffset, so both branches send a packet
        // of four registers.
        out.Packet<Reg::Pad, Reg::DrawControl, Reg::Background, Reg::Foreground>(
            ulControl | draw::kIgnorePatternOffset, brush.ulBackground, brush.ulForeground);
    }
    // The whole pattern is 64 bits, sent as two dwords.
    out.Packet<Reg::MonoPatternTop, Reg::MonoPatternBottom, Reg::XBounds, Start(Reg::YAndHeight)>(
        brush.aulPattern[0], brush.aulPattern[1], XWord(rcl), YWord(rcl));
    FinishFill(target);
}

void FillRectColorPattern(const DrawingSurface& target, const RECTL& rcl, Rop3 rop3, RealizedBrush& brush,
                          const POINTL* pptlBrush) {
    constexpr ULONG kPatternBlit = draw::kBlit | draw::kColorSource | draw::kColorPattern | draw::kForward;
    PDEV& pdev = target.Device();
    const BrushCacheSlot& slot = CachedPattern(pdev, brush);
    const RECTL rclBlit = {rcl.left - kPatternLead, rcl.top, rcl.right, rcl.bottom};
    // The phase is taken at the widened rectangle's corner, not the caller's. With rcl.left = 10
    // and a brush origin of 0, the blit begins at 6 and so at pattern column 6, which brings
    // column 2 to pixel 10.
    const ULONG ulStart = PatternStart(slot, TopLeft(rclBlit), pptlBrush ? *pptlBrush : POINTL{});

    SetDestination(pdev, target.Surface());
    WriteLimitsPacket(pdev);
    ChannelWriter{pdev}.Packet<Reg::SourceOrigin, Reg::DrawControl, Reg::SourcePitch>(
        pdev.brushCache.pSurface->ulOrigin, kPatternBlit | RopControl(PatternTruthTable(rop3)),
        pattern::kColorPitch);

    PacketCursor out = ChannelWriter{pdev}.ReservePackets(2);
    // Replaces the left limit after WriteLimitsPacket, to cut off the lead pixels. Nothing is
    // drawn yet: here SourceEnd starts the blit, not YAndHeight.
    out.Packet<Reg::ClipLeft, Reg::XBounds, Reg::YAndHeight, Reg::SourceStart>(
        rcl.left, InclusiveXWord(rclBlit), YWord(rcl), ulStart);
    out.Packet<Start(Reg::SourceEnd)>(PatternEnd(pdev.mode, ulStart));
    FinishFill(target);
}
