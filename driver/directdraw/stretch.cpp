/*
 * Copies between surfaces with scaling, and times copies into the primary against the beam. When
 * the size differs from the last one measured, MeasureStretch runs the copy untimed against the
 * beam and lets ChooseTactic judge its duration. Later copies of that size are held by WaitForBeam
 * until MayStartAt agrees. Each head keeps a single result in directDraw.tearAvoidance, so a
 * client that alternates between two sizes has each copy measured anew.
 */
#include "directdraw/stretch.h"

#include "core/channel.h"
#include "core/engine_owner.h"
#include "core/rect.h"
#include "core/timing.h"
#include "directdraw/beam.h"

namespace {

using Tactic = TearAvoidance::Tactic;

// The window in which a copy may start always stays this many lines short of a whole frame.
constexpr ULONG kFollowMargin = 5;

TearAvoidance ChooseTactic(const PDEV& pdev, SIZEL sizlBand, ULONG ulElapsed) {
    const FramePeriod& period = pdev.directDraw.period;
    const ULONG cLines = sizlBand.cy;

    // Started right behind the beam, a copy has until the beam leaves the band in the next frame.
    const LONGLONG llSpare = period.qwFramePeriod + period.ulLinePeriod * cLines - ulElapsed;
    // With a frame period of 16000, a line period of 15 and a band of 400 lines, the limit is
    // 22000. A copy that took 23000 gets None; one of 5000 spends 12 on a line and outruns the
    // beam, so AvoidBand; one of 10000 spends 25, so FollowBeam with 12000 / 15 = 800 lines,
    // unless the frame's own limit is lower.
    if (llSpare < 0) return {Tactic::None, 0, sizlBand};
    if (ulElapsed / cLines <= period.ulLinePeriod) return {Tactic::AvoidBand, 0, sizlBand};

    const ULONG cSpareLines = static_cast<ULONG>(llSpare) / period.ulLinePeriod;
    return {Tactic::FollowBeam, std::min(cSpareLines, pdev.mode.cFrameLines - kFollowMargin), sizlBand};
}

bool MayStartAt(const PDEV& pdev, LONG yBeam, const RECTL& rclBand) {
    const TearAvoidance& avoidance = pdev.directDraw.tearAvoidance;
    if (avoidance.tactic == Tactic::AvoidBand) return yBeam <= rclBand.top || yBeam >= rclBand.bottom;

    // The window may run past the end of the frame. With 1000 frame lines and a band from 300, 500
    // lines to follow allow 300 to 800, while 800 lines give yLast 100 and allow 300 to the end of
    // the frame or 0 to 100.
    const LONG yLast = (rclBand.top + avoidance.cFollowLines) % pdev.mode.cFrameLines;
    const bool bInBand = yBeam >= rclBand.top;
    return rclBand.top < yLast ? bInBand && yBeam <= yLast : bInBand || yBeam <= yLast;
}

void WaitForBeam(const PDEV& pdev, const RECTL& rclBand) {
    if (pdev.directDraw.tearAvoidance.tactic == Tactic::None) return;
    SpinUntil([&] { return MayStartAt(pdev, ReadScanLine(pdev), rclBand); });
}

bool MeasureStretch(PDEV& pdev, SIZEL sizlBand, auto stretch) {
    const LONGLONG llStart = GetTimeStamp();
    if (!stretch()) return false;
    // Without this the time would cover little more than the submission. A copy that failed has
    // returned already and leaves the earlier result as it was.
    SettleEngine(pdev);
    pdev.directDraw.tearAvoidance = ChooseTactic(pdev, sizlBand, GetTimeStamp() - llStart);
    return true;
}

}  // namespace

bool StretchSurfaceRect(DdSurfaceRecord& src, const RECTL& rclSrc, DdSurfaceRecord& dst, const RECTL& rclDst,
                        const BlitParams& params) {
    const BlitTarget target{dst.ulChipAddr, dst.lPitchPixels, dst.dwDepth, rclDst, rclDst};
    if (!dst.ppdev || !DdEngineBlit(*dst.ppdev, AsBlitSource(src, rclSrc), target, params)) return false;

    const ULONG ulFence = dst.ppdev->pAdapterShared->ulFenceCounter;
    StampSurface(src, ulFence);
    StampSurface(dst, ulFence);
    return true;
}

bool StretchBltAvoidTearing(DdSurfaceRecord& src, const RECTL& rclSrc, DdSurfaceRecord& dst,
                            const RECTL& rclDst, const BlitParams& params) {
    const auto Stretch = [&] { return StretchSurfaceRect(src, rclSrc, dst, rclDst, params); };
    if (!dst.bPrimary) return Stretch();

    // The copy must start when it is submitted, not after whatever is queued.
    PDEV& pdev = *dst.ppdev;
    if (DmaChannel* const pChannel = pdev.pAdapterShared->pChannel) WaitIdle(*pChannel);
    // With the monitor asleep the scan line may not move, and the wait for the beam might not end.
    if (!IsMonitorAwake(pdev)) return Stretch();

    const SIZEL sizlKnown = pdev.directDraw.tearAvoidance.sizlBand;
    // Only the size is compared. A copy of the same size elsewhere can use the same tactic,
    // because MayStartAt works out the window from the rectangle it is given.
    if (Width(rclDst) != sizlKnown.cx || Height(rclDst) != sizlKnown.cy) {
        return MeasureStretch(pdev, SizeOf(rclDst), Stretch);
    }
    WaitForBeam(pdev, rclDst);
    return Stretch();
}

void StretchCopyFramedPrimary(PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    DdSurfaceRecord* const pRecord = RecordOf(&surface);
    if (!pRecord) return;

    // Palette indices cannot be mixed.
    const BlitFilter filter = pdev.mode.cjPixel == 1 ? BlitFilter::Nearest : BlitFilter::Bilinear;
    FrameState& frame = pdev.directDraw.frame;
    // This bypasses StretchBltAvoidTearing, so it neither waits for the beam nor replaces the
    // measured tactic.
    StretchSurfaceRect(*pRecord, RectAt({}, SizeOf(*surface.lpGbl)), frame.record, frame.rclWhole,
                       {blit::kFence, filter});
}
