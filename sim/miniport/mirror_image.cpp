#include "sim/miniport/mirror_image.h"

#include <algorithm>

#include "sim/miniport/modes.h"

namespace sim {
namespace {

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

}  // namespace

// TODO: a desktop of 8 bits a pixel needs a 16-bit conversion entry, and a 16-bit view.
MirrorRecord ProposeMirror(int head, const HeadLayout& desktop, const HeadLayout& view) {
    MirrorRecord mirror{};
    mirror.bActive = TRUE;
    mirror.iHead = head;
    mirror.ulRefreshMode = kMirrorRefreshByCopy;
    mirror.intermediate.ulChipAddress = kNoMirrorAddress;
    mirror.conversion.ulChipAddress = kNoMirrorAddress;
    mirror.flipSource = DescribeBuffer(desktop);

    mirror.source = DescribeBuffer(desktop);
    mirror.source.ulChipAddress = FrameBase(desktop);

    MirrorEntry ringBuffer = DescribeBuffer(view);
    ringBuffer.bInUse = TRUE;
    std::ranges::fill(mirror.aRing, ringBuffer);
    mirror.cRing = kMirrorRingSize;
    return mirror;
}

}  // namespace sim
