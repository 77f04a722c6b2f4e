/*
 * Turns a routing record and a wanted size, depth and window start into a complete layout, or into
 * none. Resolve does the work: it derives the flags from the record, asks whether the pipes can
 * show the desktop, then weighs memory, bandwidth and the configuration's refusal. Layouts tries
 * it on the depths and desktop sizes, and StandardModes describes what passes once for each
 * refresh rate. The split of memory is settled in the constructor, and no method changes the
 * router afterwards.
 */
#include "sim/miniport/router.h"

#include <algorithm>
#include <tuple>

#include "sim/fault.h"
#include "sim/miniport/modes.h"

namespace sim {
namespace {

// The record's first opaque word remembers what it was fetched for.
HeadUse UseOf(const HeadModeRecord& record) {
    return HeadUse{record.aulOpaque[0]};
}

// Entries from the first Route::End onwards do not count; a list without one is searched to its
// last element.
bool Routes(const HeadModeRecord& record, Route route) {
    const auto end = std::ranges::find(record.aRoutes, Route::End);
    return std::find(std::begin(record.aRoutes), end, route) != end;
}

DesktopSplit SplitFor(ULONG flags) {
    if (flags & layout::kMergedSideBySide) return DesktopSplit::LeftRight;
    return flags & layout::kMergedStacked ? DesktopSplit::TopBottom : DesktopSplit::None;
}

bool HasBandwidth(const HeadModeRecord& record, const HeadLayout& layout) {
    // Each driven CRTC must carry the whole need from its own budget: a need of 200 fails against
    // budgets of 150 and 150. The rates must already be in the layout.
    const ULONG needed = Bandwidth(layout, layout.ajRefreshRates[0]);
    for (ULONG crtc = 0; crtc < kCrtcCount; ++crtc) {
        if (DrivesCrtc(record, crtc) && needed > record.aulBandwidth[crtc]) return false;
    }
    return true;
}

std::vector<SIZEL> WithMerges(const std::vector<SIZEL>& pictures) {
    std::vector<SIZEL> sizes;
    for (const SIZEL size : pictures) {
        sizes.insert(sizes.end(), {size, {2 * size.cx, size.cy}, {size.cx, 2 * size.cy}});
    }
    // std::unique drops equal neighbours only, so the sort must come first: with 640x480 and
    // 1280x480 configured, 1280x480 occurs twice. Layouts also reports sizes in this order.
    std::ranges::sort(sizes, {}, [](SIZEL size) { return std::tuple{size.cx, size.cy}; });
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

}  // namespace

// Without a merge the first route alone decides, and a clone drives both CRTCs because it names
// neither pipe. So does an empty list, which Resolve turns away by its flags before it asks.
bool DrivesCrtc(const HeadModeRecord& record, int crtc) {
    if (Routes(record, Route::MergeSideBySide) || Routes(record, Route::MergeStacked)) return true;
    return record.aRoutes[0] != (crtc == 0 ? Route::SecondPipe : Route::FirstPipe);
}

Router::Router(const MiniportConfig& config, ULONG videoMemoryBytes)
    : config_{config},
      videoMemoryBytes_{videoMemoryBytes},
      boundary_{videoMemoryBytes - config.secondHeadMemory.value_or(videoMemoryBytes / kHeadCount)},
      desktopSizes_{WithMerges(config.sizes)} {
    // Too large a share wraps the unsigned subtraction: 32 MB less 40 MB comes out near 4 GB,
    // above the board's size, and is caught here.
    if (boundary_ > videoMemoryBytes) Fault("the second head is given more memory than the board has");
    // HasBandwidth reads the first rate, and Resolve copies the list into a fixed array without
    // counting, so both limits matter.
    if (config.refreshRates.empty() || config.refreshRates.size() > kMaxRefreshRates) {
        Fault("a miniport offers from 1 to %u refresh rates", kMaxRefreshRates);
    }
}

MemoryWindow Router::Window(int head) const {
    return head == 0 ? MemoryWindow{0, boundary_} : MemoryWindow{boundary_, videoMemoryBytes_};
}

HeadModeRecord Router::RecordFor(HeadUse use) const {
    // The routes stay zeroed here; the caller sets them, as StandardModes does.
    HeadModeRecord record{};
    record.aulOpaque[0] = static_cast<ULONG>(use);
    record.acjMemory[0] = boundary_;
    record.acjMemory[1] = videoMemoryBytes_ - boundary_;
    record.aulBandwidth[0] = config_.bandwidth - SecondHeadBandwidth();
    record.aulBandwidth[1] = SecondHeadBandwidth();
    return record;
}

std::optional<HeadLayout> Router::Resolve(const HeadModeRecord& record, const HeadLayout& wanted) const {
    HeadLayout layout{};
    layout.fl = FlagsFor(record);
    layout.split = SplitFor(layout.fl);
    layout.ulWidth = wanted.ulWidth;
    layout.ulHeight = wanted.ulHeight;
    layout.ulBitsPerPixel = wanted.ulBitsPerPixel;
    layout.ulWindowStart = wanted.ulWindowStart;
    if (layout.fl == 0 || !PipesShow(record, layout)) return std::nullopt;

    std::ranges::copy(config_.refreshRates, layout.ajRefreshRates);
    layout.cRefreshRates = config_.refreshRates.size();
    layout.ulPitch = PitchFor(layout.ulWidth);
    // The pitch must be set by now. A mirrored layout needs room for kMirrorRingSize frames
    // instead of one.
    layout.cjNeeded =
        PitchBytes(layout) * layout.ulHeight * (layout.fl & layout::kMirrored ? kMirrorRingSize : 1);
    if (!FitsMemory(layout) || !HasBandwidth(record, layout)) return std::nullopt;
    if (config_.refusesLayout && config_.refusesLayout(record, layout)) return std::nullopt;
    return layout;
}

std::vector<HeadLayout> Router::Layouts(int head, const HeadModeRecord& record) const {
    std::vector<HeadLayout> layouts;
    HeadLayout wanted{};
    wanted.ulWindowStart = Window(head).start;
    for (const Depth& depth : kDepths) {
        for (const SIZEL size : desktopSizes_) {
            wanted.ulWidth = size.cx;
            wanted.ulHeight = size.cy;
            wanted.ulBitsPerPixel = depth.bitsPerPixel;
            if (const auto layout = Resolve(record, wanted)) layouts.push_back(*layout);
        }
    }
    return layouts;
}

std::vector<VIDEO_MODE_INFORMATION> Router::StandardModes(int head) const {
    HeadModeRecord record = RecordFor(HeadUse::Desktop);
    record.aRoutes[0] = head == 0 ? Route::FirstPipe : Route::SecondPipe;

    std::vector<VIDEO_MODE_INFORMATION> modes;
    for (const HeadLayout& layout : Layouts(head, record)) {
        for (const BYTE refresh : config_.refreshRates) {
            modes.push_back(DescribeMode(layout, refresh, config_.dacBits, Window(head).end));
            // The index is the place in this list: 3 layouts at 2 rates are numbered 0 to 5.
            modes.back().ModeIndex = modes.size() - 1;
        }
    }
    return modes;
}

HeadTiming Router::TimingBlock(const HeadLayout& layout, ULONG timingValue) const {
    HeadTiming timing{};
    timing.ulVisibleWidth = PictureSize(layout).cx;
    timing.ulVisibleHeight = PictureSize(layout).cy;
    timing.ulBase = FrameBase(layout);
    // The base counts bytes and this offset pixels: base 0x100000 at four bytes a pixel is pixel
    // 0x40000.
    timing.ulPrimaryPixelOffset = timing.ulBase / BytesPerPixel(layout.ulBitsPerPixel);
    timing.sizlPanStep = kPanStep;
    timing.flAddressing = config_.addressing;
    timing.ulFrameHeight = layout.ulHeight;
    timing.ulRefresh = ChooseRefresh(layout, timingValue);
    timing.ulBandwidth = Bandwidth(layout, timing.ulRefresh);
    return timing;
}

// The result is 0 for a record that routes nothing.
ULONG Router::FlagsFor(const HeadModeRecord& record) const {
    const ULONG first = layout::kFirstPipe | config_.pipeResources[0];
    const ULONG second = layout::kSecondPipe | config_.pipeResources[1];
    // Merges and clones start from the first pipe and its resources; CloneOnOwnCrtc alone adds the
    // second pipe.
    const ULONG both = first | layout::kSecondCrtc | layout::kSecondOutput;
    if (Routes(record, Route::MergeSideBySide)) return both | layout::kMergedSideBySide;
    if (Routes(record, Route::MergeStacked)) return both | layout::kMergedStacked;

    // On a single pipe these two uses set kMirrored, which makes Resolve ask for the whole ring of
    // frames.
    const bool copied = UseOf(record) == HeadUse::Zoom || UseOf(record) == HeadUse::CloneOfSplit;
    const ULONG mirror = copied ? layout::kMirrored : 0;
    switch (record.aRoutes[0]) {
        case Route::FirstPipe: return first | mirror;
        case Route::SecondPipe: return second | mirror;
        case Route::CloneOnOwnCrtc: return both | layout::kSecondPipe;
        case Route::CloneByCopy: return both | layout::kMirrored;
        default: return 0;
    }
}

// The first pipe alone can also show a whole desktop of a merged size.
bool Router::PipesShow(const HeadModeRecord& record, const HeadLayout& layout) const {
    const SIZEL desktop{static_cast<LONG>(layout.ulWidth), static_cast<LONG>(layout.ulHeight)};
    if (!FindDepth(layout.ulBitsPerPixel) || std::ranges::count(desktopSizes_, desktop) == 0) return false;
    if (!DrivesCrtc(record, 1)) return true;

    const SIZEL picture = PictureSize(layout);
    return std::ranges::count(config_.sizes, picture) != 0 && picture.cx <= config_.secondPipeLimit.cx &&
           picture.cy <= config_.secondPipeLimit.cy;
}

bool Router::FitsMemory(const HeadLayout& layout) const {
    // A driver that could not learn of head 1's reservation leaves that head an empty window at the end.
    if (layout.ulWindowStart == Window(1).end) return false;
    if (layout.ulWindowStart != 0 && layout.ulWindowStart != boundary_) {
        Fault("a layout's memory window starts at %#x, where no head's does", layout.ulWindowStart);
    }
    // Start 0 means head 0 even when boundary_ is 0 and both windows start there; head 0's window
    // is then empty.
    const MemoryWindow window = Window(layout.ulWindowStart == 0 ? 0 : 1);
    // The window's end is exclusive, so a layout that ends exactly on it fits.
    return FrameBase(layout) + layout.cjNeeded <= window.end;
}

}  // namespace sim
