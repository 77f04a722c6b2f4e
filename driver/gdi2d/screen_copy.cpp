/*
 * Queues blits between places in video memory. Both copies work out a BlitCourse, set the
 * destination, write the packets and kick the channel, then drop the target's system copy, which
 * no longer matches. Only CopyScreenToScreen adapts its course to an overlap.
 */
#include "gdi2d/screen_copy.h"

#include <utility>

#include "core/destination.h"

namespace {

constexpr ULONG kDirectedBlit = draw::kBlit | draw::kColorSource | draw::kIgnorePatternOffset | draw::kNoClip;
// The raster operation is fixed to a copy here, whereas CopyScreenToScreen leaves it to
// TransferControl.
constexpr ULONG kKeyedBlit = kDirectedBlit | draw::kTransparent | draw::Rop(kRopCopy);

// A copy of fewer pixels breaks a run of large ones, which is what the channel's throttle looks for.
constexpr ULONG kFewestCountedPixels = 128;

// The way that the chip takes through a blit's rectangle.
struct BlitCourse {
    ULONG flDirection;
    LONG lSourcePitch;
    ULONG iFirstPixel;  // of the first source line
    ULONG iLastPixel;
    LONG yFirst;
};

// From the top down and from left to right. The last pixel is inclusive: a width of 10 from index
// 500 ends at 509.
BlitCourse ForwardCourse(const OffscreenSurface& source, const RECTL& rclDst, POINTL ptlSrc) {
    const ULONG iFirst = PixelIndex(source, ptlSrc);
    return {0, static_cast<LONG>(source.cPitch), iFirst, iFirst + Width(rclDst) - 1, rclDst.top};
}

// Reads every pixel before it is overwritten.
BlitCourse CourseWithinSurface(const OffscreenSurface& source, const RECTL& rclDst, POINTL ptlSrc) {
    BlitCourse course = ForwardCourse(source, rclDst, ptlSrc);
    const LONG dx = rclDst.left - ptlSrc.x;
    const LONG dy = rclDst.top - ptlSrc.y;
    if (dy > 0 && dy < Height(rclDst)) {
        // Moving down, the bottom line has to go first. For 10 lines at a pitch of 1024, both
        // pixel indices move on by 9 * 1024 = 9216 and the pitch turns negative.
        const LONG cToLastLine = (Height(rclDst) - 1) * course.lSourcePitch;
        return {direction::kBottomToTop, -course.lSourcePitch, course.iFirstPixel + cToLastLine,
                course.iLastPixel + cToLastLine, rclDst.bottom - 1};
    }
    // Only a shift within the same lines needs this. When the copy moves up, each source line is
    // read before the blit reaches it.
    if (dy == 0 && dx > 0 && dx < Width(rclDst)) {
        course.flDirection = direction::kRightToLeft;
        std::swap(course.iFirstPixel, course.iLastPixel);
    }
    return course;
}

void CountCopiedPixels(DmaChannel& channel, ULONG cPixels) {
    // 16 by 8 pixels are 128 and add to the run; 16 by 7 are 112 and reset it to 0.
    channel.ulLoadCounter = cPixels < kFewestCountedPixels ? 0 : channel.ulLoadCounter + cPixels;
}

}  // namespace

void CopyScreenToScreen(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc) {
    OffscreenSurface& target = transfer.target.Surface();
    const OffscreenSurface& source = transfer.source.Surface();
    const BlitCourse course = IsWithinOneSurface(transfer) ? CourseWithinSurface(source, rclDst, ptlSrc)
                                                           : ForwardCourse(source, rclDst, ptlSrc);
    SetDestination(transfer.pdev, target, &source);
    ChannelWriter out{transfer.pdev};
    PacketCursor packets = out.ReservePackets(2);
    packets.Packet<Reg::SourcePitch, Reg::Direction, Reg::DrawControl, Reg::XBounds>(
        course.lSourcePitch, course.flDirection, TransferControl(transfer, kDirectedBlit),
        InclusiveXWord(rclDst));
    // yFirst is the bottom line when the blit runs upwards, so YWord would not do here. The
    // register wrapped in Start comes last, after the others are set.
    packets.Packet<Reg::SourceOrigin, Reg::YAndHeight, Reg::SourceStart, Start(Reg::SourceEnd)>(
        source.ulOrigin, PackHalves(course.yFirst, Height(rclDst)), course.iFirstPixel, course.iLastPixel);
    out.Kick();

    DropSystemCopy(target);
    CountCopiedPixels(*transfer.pdev.pAdapterShared->pChannel, Width(rclDst) * Height(rclDst));
}

void TransparentCopyScreen(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc) {
    OffscreenSurface& target = transfer.target.Surface();
    const OffscreenSurface& source = transfer.source.Surface();
    // Takes no account of an overlap, hence the header's condition.
    const BlitCourse course = ForwardCourse(source, rclDst, ptlSrc);

    SetDestination(transfer.pdev, target, &source);
    ChannelWriter out{transfer.pdev};
    PacketCursor packets = out.ReservePackets(3);
    packets.Packet<Reg::SourceOrigin, Reg::SourcePitch, Reg::Direction, Reg::DrawControl>(
        source.ulOrigin, course.lSourcePitch, course.flDirection, kKeyedBlit);
    packets.Packet<Reg::Foreground, Reg::Background>(transfer.iTransColor, transfer.pdev.mode.ulColorMask);
    packets.Packet<Reg::XBounds, Reg::YAndHeight, Reg::SourceStart, Start(Reg::SourceEnd)>(
        InclusiveXWord(rclDst), YWord(rclDst), course.iFirstPixel, course.iLastPixel);
    out.Kick();
    DropSystemCopy(target);
}
