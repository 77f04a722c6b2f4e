/*
 * Derives from a head's layout the figures that a mode needs, from pitch and frame base to
 * bandwidth. Timing starts from the picture of one monitor, adds fixed blanking and yields the
 * pixel clock, from which the bandwidth follows. The refresh rate is passed in, so a caller
 * settles it first, for which ChooseRefresh serves.
 */
#include "sim/miniport/modes.h"

#include <algorithm>
#include <numeric>
#include <span>

#include "core/align.h"

namespace sim {
namespace {

constexpr ULONG kPitchAlignment = 32;  // pixels
constexpr ULONG kFrameAlignment = 64;  // bytes
constexpr ULONG kPaletteDepth = 8;
constexpr SIZEL kMonitorMillimetres{320, 240};
constexpr ULONG kKilo = 1000;

constexpr BlankingTiming kHorizontalBlanking{
    .ulFrontPorch = 16, .ulSync = 96, .ulBackPorch = 48, .ulBorder = 0};
constexpr BlankingTiming kVerticalBlanking{.ulFrontPorch = 3, .ulSync = 3, .ulBackPorch = 26, .ulBorder = 0};

}  // namespace

const Depth* FindDepth(ULONG bitsPerPixel) {
    const Depth* found = std::ranges::find(kDepths, bitsPerPixel, &Depth::bitsPerPixel);
    return found == std::end(kDepths) ? nullptr : found;
}

// Rounds up to a multiple of 32 pixels: 1400 becomes 1408, and 1024 stays.
ULONG PitchFor(ULONG width) {
    return AlignUp(width, kPitchAlignment);
}

// The driver is told the base in pixels, so it must be a whole number of them.
ULONG FrameBase(const HeadLayout& layout) {
    // At 24 bits a pixel the step is lcm(64, 3) = 192 bytes, so a window start of 1000 gives a
    // base of 1152; steps of 64 alone could split a pixel.
    const ULONG step = std::lcm(kFrameAlignment, BytesPerPixel(layout.ulBitsPerPixel));
    return DivideRoundingUp(layout.ulWindowStart, step) * step;
}

SIZEL PictureSize(const HeadLayout& layout) {
    SIZEL size{static_cast<LONG>(layout.ulWidth), static_cast<LONG>(layout.ulHeight)};
    // A split desktop spans two monitors: 2048 by 768 split left and right gives 1024 by 768 for
    // each.
    if (layout.split == DesktopSplit::LeftRight) size.cx /= 2;
    if (layout.split == DesktopSplit::TopBottom) size.cy /= 2;
    return size;
}

ULONG ChooseRefresh(const HeadLayout& layout, ULONG timingValue) {
    const std::span rates{layout.ajRefreshRates, layout.cRefreshRates};
    // The layout must list at least one rate, because the first is the fallback.
    return std::ranges::count(rates, timingValue) != 0 ? timingValue : rates.front();
}

ModeTiming SignalTiming(const HeadLayout& layout, ULONG refresh) {
    const SIZEL size = PictureSize(layout);
    const ULONG linesPerSecond = (size.cy + kVerticalBlanking.Total()) * refresh;

    ModeTiming timing{};
    timing.ulRefresh = refresh;
    timing.ulLineRate = linesPerSecond / kKilo;
    // Uses the full lines per second, not the rounded line rate: 640 by 480 at 60 gives 800 *
    // 30720 / 1000 = 24576, where the line rate of 30 would give 24000.
    timing.ulPixelClock = (size.cx + kHorizontalBlanking.Total()) * linesPerSecond / kKilo;
    timing.horizontal = kHorizontalBlanking;
    timing.vertical = kVerticalBlanking;
    return timing;
}

ULONG Bandwidth(const HeadLayout& layout, ULONG refresh) {
    return SignalTiming(layout, refresh).ulPixelClock * BytesPerPixel(layout.ulBitsPerPixel) / kKilo;
}

VIDEO_MODE_INFORMATION DescribeMode(const HeadLayout& layout, ULONG refresh, ULONG dacBits, ULONG windowEnd) {
    // The depth must be in kDepths, and the pitch must not be 0, since the bitmap height divides
    // by it.
    const Depth& depth = *FindDepth(layout.ulBitsPerPixel);
    const ULONG paletteFlags =
        depth.bitsPerPixel == kPaletteDepth ? VIDEO_MODE_PALETTE_DRIVEN | VIDEO_MODE_MANAGED_PALETTE : 0;
    return {.Length = sizeof(VIDEO_MODE_INFORMATION),
            .ModeIndex = 0,
            .VisScreenWidth = layout.ulWidth,
            .VisScreenHeight = layout.ulHeight,
            .ScreenStride = PitchBytes(layout),
            .NumberOfPlanes = 1,
            .BitsPerPlane = depth.bitsPerPixel,
            .Frequency = refresh,
            .XMillimeter = kMonitorMillimetres.cx,
            .YMillimeter = kMonitorMillimetres.cy,
            .NumberRedBits = dacBits,
            .NumberGreenBits = dacBits,
            .NumberBlueBits = dacBits,
            .RedMask = depth.redMask,
            .GreenMask = depth.greenMask,
            .BlueMask = depth.blueMask,
            .AttributeFlags = VIDEO_MODE_COLOR | VIDEO_MODE_GRAPHICS | paletteFlags,
            .VideoMemoryBitmapWidth = layout.ulPitch,
            .VideoMemoryBitmapHeight = windowEnd / PitchBytes(layout),
            .DriverSpecificAttributeFlags = 0};
}

}  // namespace sim
