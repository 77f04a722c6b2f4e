/*
 * Builds the mirror record for a desktop that is shown through copies in a ring of buffers. The
 * desktop's own frame base is the only address filled in; the other entries carry
 * kNoMirrorAddress. A desktop of table indices also gets a conversion buffer, and a view of them a
 * 16-bit ring.
 */
#include "sim/miniport/mirror_image.h"

#include <algorithm>

#include "sim/miniport/modes.h"

namespace sim {
namespace {

// The depth must be in kDepths, since the format is read straight from the row found.
MirrorEntry DescribeBuffer(const HeadLayout& layout) {
    const RECTL whole{0, 0, static_cast<LONG>(layout.ulWidth), static_cast<LONG>(layout.ulHeight)};
    MirrorEntry entry{};
    entry.ulChipAddress = kNoMirrorAddress;
    entry.ulWidth = layout.ulWidth;
    entry.ulHeight = layout.ulHeight;
    entry.ulPitch = layout.ulPitch;
    entry.ulBitsPerPixel = layout.ulBitsPerPixel;
    entry.ulFormat = FindDepth(layout.ulBitsPerPixel)->surfaceFormat;
    entry.rclWhole = whole;
    entry.rclCopied = whole;
    return entry;
}

// The engine copies table indices only into 16 bits a pixel, through the look-up table.
constexpr ULONG kIndexBits = 8;
constexpr ULONG kConvertedBits = 16;

// The pitch counts pixels, so it holds at the new depth: 1024 is 1024 bytes a line at 8 bits and
// 2048 at 16.
HeadLayout AtDepth(const HeadLayout& layout, ULONG bitsPerPixel) {
    HeadLayout converted = layout;
    converted.ulBitsPerPixel = bitsPerPixel;
    return converted;
}

}  // namespace

HeadLayout MirrorViewLayout(const HeadLayout& layout) {
    return layout.ulBitsPerPixel == kIndexBits ? AtDepth(layout, kConvertedBits) : layout;
}

MirrorRecord ProposeMirror(int head, const HeadLayout& desktop, const HeadLayout& view) {
    MirrorRecord mirror{};
    mirror.bActive = TRUE;
    mirror.iHead = head;
    mirror.ulRefreshMode = kMirrorRefreshByCopy;
    mirror.intermediate.ulChipAddress = kNoMirrorAddress;
    mirror.conversion.ulChipAddress = kNoMirrorAddress;
    // At other depths the entry stays zero but for its address.
    if (desktop.ulBitsPerPixel == kIndexBits) {
        mirror.conversion = DescribeBuffer(AtDepth(desktop, kConvertedBits));
        mirror.conversion.bInUse = TRUE;
    }
    mirror.flipSource = DescribeBuffer(desktop);

    mirror.source = DescribeBuffer(desktop);
    mirror.source.ulChipAddress = FrameBase(desktop);

    MirrorEntry ringBuffer = DescribeBuffer(MirrorViewLayout(view));
    ringBuffer.bInUse = TRUE;
    std::ranges::fill(mirror.aRing, ringBuffer);
    mirror.cRing = kMirrorRingSize;
    return mirror;
}

}  // namespace sim
