#include "directdraw/fill_copy.h"

#include <limits>

#include "core/rect.h"
#include "directdraw/copy_walk.h"
#include "directdraw/engine_access.h"
#include "directdraw/stream_batch.h"

namespace {

constexpr ULONG kFillRoom = 240;
constexpr ULONG kCopyRoom = 400;
constexpr ULONG kYv12CopyRoom = 320;

constexpr LONG kLastColumn = std::numeric_limits<std::int16_t>::max();

constexpr ULONG kColorBits = 0x00FFFFFF;

// The engine has no pixels smaller than a byte.
bool CanDrawInto(const DdSurfaceRecord& record) {
    return record.ppdev && record.dwBpp >= 8;
}

// A dword's worth of the pixel.
ULONG RepeatPixel(ULONG ulPixel, ULONG cBitsPerPixel) {
    switch (cBitsPerPixel) {
        case 8: return static_cast<BYTE>(ulPixel) * 0x01010101u;
        case 16: return PackHalves(ulPixel, ulPixel);
        default: return ulPixel;
    }
}

void WriteKey(StreamBatch& out, ULONG ulKey, ULONG cBitsPerPixel) {
    const ULONG ulMask = cBitsPerPixel <= 16 ? kAllPlanes : kColorBits;
    out.Packet<Reg::Background, Reg::Foreground>(ulMask, RepeatPixel(ulKey, cBitsPerPixel) & ulMask);
}

void StartCopy(StreamBatch& out, const CopyWalk& walk, const RECTL& rclDst) {
    out.Packet<Reg::SourceStart, Reg::SourceEnd, Reg::XBounds, Start(Reg::YAndHeight)>(
        walk.lStart, walk.lStart + walk.lExtent, InclusiveXWord(rclDst),
        PackHalves(walk.FirstRow(rclDst), Height(rclDst)));
}

// Each line is addressed as a part of the first, so many pitches further to the right.
void CopyLineByLine(StreamBatch& out, CopyWalk walk, const RECTL& rclDst, LONG lDstPitch) {
    const LONG cLines = Height(rclDst);
    const RECTL rclFirst = RectAt(TopLeft(rclDst), {Width(rclDst), 1});
    for (LONG i = 0; i < cLines; ++i, walk.lStart += walk.lLineStep) {
        const LONG iLine = walk.IsUpwards() ? cLines - 1 - i : i;
        StartCopy(out, walk, OffsetRect(rclFirst, iLine * lDstPitch, 0));
    }
}

bool FitsLineByLine(const RECTL& rclDst, LONG lDstPitch) {
    return (Height(rclDst) - 1) * lDstPitch + rclDst.right - 1 <= kLastColumn;
}

}  // namespace

bool FillSurfaceRect(DdSurfaceRecord& record, const RECTL& rcl, ULONG ulColor, ULONG ulPlaneMask) {
    if (!CanDrawInto(record) || !DdAcquireStream(*record.ppdev)) return false;
    if (IsRectEmpty(rcl)) return true;

    PDEV& pdev = *record.ppdev;
    StreamBatch out{pdev, kFillRoom};
    out.Packet<Reg::TargetOrigin, Reg::TargetPitch, Reg::PixelFormat, Reg::PlaneMask>(
        record.ulChipAddr, record.lPitchPixels, record.dwEnginePixelFormat, ulPlaneMask);
    out.Packet<Reg::XBounds, Reg::YAndHeight, Reg::Foreground, Start(Reg::DrawControl)>(
        XWord(rcl), YWord(rcl), RepeatPixel(ulColor, record.dwBpp), kFillControl);
    out.Packet<Reg::Pad, Reg::Fence, Reg::PlaneMask>(out.NextFence({&record}), pdev.mode.ulPlaneMask);
    return true;
}

bool CopySurfaceRect(DdSurfaceRecord& src, const RECTL& rclSrc, DdSurfaceRecord& dst, POINTL ptlDst,
                     std::optional<ULONG> key, ULONG ulPlaneMask) {
    const RECTL rclDst = RectAt(ptlDst, SizeOf(rclSrc));
    const bool bLineByLine = dst.lPitchPixels % kCopyPitchStep != 0;
    if (bLineByLine && !FitsLineByLine(rclDst, dst.lPitchPixels)) return false;
    if (!CanDrawInto(dst) || !DdAcquireStream(*dst.ppdev)) return false;
    if (IsRectEmpty(rclDst)) return true;

    PDEV& pdev = *dst.ppdev;
    const CopyWalk walk = PlanWalk(src.lPitchPixels, rclSrc, ptlDst, &src == &dst);
    StreamBatch out{pdev, kCopyRoom};
    out.Packet<Reg::SourceOrigin, Reg::TargetOrigin, Reg::PixelFormat, Reg::TargetPitch>(
        src.ulChipAddrTagged, dst.ulChipAddr, dst.dwEnginePixelFormat, dst.lPitchPixels);
    out.Packet<Reg::SourcePitch, Reg::Direction, Reg::DrawControl, Reg::PlaneMask>(
        walk.lLineStep, walk.flDirection, kCopyControl | (key ? draw::kTransparent : 0), ulPlaneMask);
    if (key) WriteKey(out, *key, dst.dwBpp);
    if (bLineByLine) {
        CopyLineByLine(out, walk, rclDst, dst.lPitchPixels);
    } else {
        StartCopy(out, walk, rclDst);
    }
    out.Packet<Reg::Pad, Reg::Fence, Reg::Pad, Reg::PlaneMask>(out.NextFence({&dst, &src}),
                                                               pdev.mode.ulPlaneMask);
    return true;
}

// At half the pitch, the luma is two heights of lines and the two chroma planes together a third.
bool CopyYv12Surface(DdSurfaceRecord& src, DdSurfaceRecord& dst) {
    constexpr LONG kHeights = 3;
    if (!CanDrawInto(dst) || !DdAcquireStream(*dst.ppdev)) return false;

    const LONG cjLine = dst.lPitch / 2;
    StreamBatch out{*dst.ppdev, kYv12CopyRoom};
    out.Packet<Reg::SourceOrigin, Reg::TargetOrigin, Reg::PixelFormat, Reg::TargetPitch>(
        src.ulChipAddrTagged, dst.ulChipAddr, pixel_format::kOneByte, cjLine);
    out.Packet<Reg::SourcePitch, Reg::Direction, Reg::DrawControl>(cjLine, 0, kCopyControl);
    StartCopy(out, {0, 0, cjLine - 1, cjLine}, {0, 0, cjLine, kHeights * static_cast<LONG>(dst.dwHeight)});
    out.Fence({&dst, &src});
    return true;
}
