/*
 * Programs the CRTCs from head layouts and keeps the adapter info in step with them. Show records
 * a head's desktop and starts the CRTCs that its mode drives. From then on `owners_` tells which
 * head a lit CRTC belongs to, and colours, panning and turning off a head go by it. Colours are
 * stored per head, so they can be set while the head is dark and are loaded when it is shown.
 */
#include "sim/miniport/displays.h"

#include "sim/fault.h"
#include "sim/miniport/mirror_image.h"
#include "sim/miniport/modes.h"
#include "sim/miniport/router.h"

namespace sim {
namespace {

constexpr ULONG kLevelBits = 8;
constexpr ULONG kMaxPanZoom = 4;

// The second CRTC shows the right or lower half of a merged desktop.
ULONG ScanStart(int crtc, const HeadLayout& layout) {
    const ULONG base = FrameBase(layout);
    if (crtc == 0) return base;
    const SIZEL picture = PictureSize(layout);
    // For two 1024x768 pictures side by side at 32 bits the second starts 1024 * 4 = 4096 bytes
    // into the first line; stacked, it starts 768 lines down. If the picture is as large as the
    // layout, both terms are 0.
    return base + (layout.ulHeight - picture.cy) * PitchBytes(layout) +
           (layout.ulWidth - picture.cx) * BytesPerPixel(layout.ulBitsPerPixel);
}

// A narrow DAC repeats a level's top bits below it.
ULONG WidenLevel(ULONG level, ULONG dacBits) {
    if (level >> dacBits != 0) Fault("the colour level %#x is too wide for a DAC of %u bits", level, dacBits);
    // With 6 bits, 0x20 becomes 0x80 | 0x02 = 0x82, and the top level 0x3F becomes 0xFF, so full
    // brightness stays full. With 8 bits the level is unchanged.
    const ULONG shifted = level << (kLevelBits - dacBits);
    return shifted | shifted >> dacBits;
}

}  // namespace

Displays::Displays(Chip& chip, AdapterInfo& info, const MiniportConfig& config, FlipService& flips)
    : chip_{chip}, info_{info}, config_{config}, flips_{flips} {
    // Gives the CRTC entries in the info their off state before any mode is set.
    PowerDown(layout::kPipes);
}

void Displays::Show(int head, const HeadModeRecord& record, const HeadLayout& layout, ULONG refresh) {
    // When the layout lacks the head's own pipe, the recorded desktop and the CRTCs the head
    // already has are kept, and only those that the record drives are started.
    const bool isDesktop = layout.fl & layout::PipeOf(head);
    if (isDesktop) {
        desktops_[head] = layout;
        // A CRTC that the head had borrowed stays dark unless the new layout takes it again.
        TurnOffHead(head);
    }
    for (ULONG crtc = 0; crtc < kCrtcCount; ++crtc) {
        if (DrivesCrtc(record, crtc)) Start(crtc, head, layout, refresh);
    }
    // Has to follow Start, which makes the head the owner that LoadColors looks for.
    LoadColors(head);
}

void Displays::PowerDown(ULONG pipes) {
    for (ULONG crtc = 0; crtc < kCrtcCount; ++crtc) {
        if (pipes & layout::PipeOf(crtc)) TurnOff(crtc);
    }
}

void Displays::TurnOffHead(int head) {
    for (ULONG crtc = 0; crtc < kCrtcCount; ++crtc) {
        // A dark CRTC has no owner and so matches no head.
        if (owners_[crtc] == head) TurnOff(crtc);
    }
}

bool Displays::SetPanZoom(int head, ULONG zoom) {
    // The check also ensures that the head owns the CRTC of its own number, which is the one
    // zoomed here.
    if (!PannableDesktop(head) || zoom < 1 || zoom > kMaxPanZoom) return false;
    chip_.Controller(head).SetZoom(zoom);
    return true;
}

bool Displays::SetPanOrigin(int head, POINTL origin) {
    const HeadLayout* desktop = PannableDesktop(head);
    if (!desktop) return false;
    Crtc& crtc = chip_.Controller(head);
    const LONG width = desktop->ulWidth;
    const LONG height = desktop->ulHeight;
    const bool onStep = origin.x % kPanStep.cx == 0 && origin.y % kPanStep.cy == 0;
    // The visible part must stay on the desktop: at zoom 2 a width of 1024 shows 512 pixels, so
    // `origin.x` may reach 512.
    const bool inside = origin.x >= 0 && origin.y >= 0 && origin.x + width / crtc.Zoom() <= width &&
                        origin.y + height / crtc.Zoom() <= height;
    if (!onStep || !inside) return false;
    crtc.SetStart(ScanStart(head, *desktop) + origin.y * PitchBytes(*desktop) +
                  origin.x * BytesPerPixel(desktop->ulBitsPerPixel));
    return true;
}

// Null when the head has no desktop, when its own CRTC is dark or taken by the other head, or when
// the desktop is split between two pictures.
const HeadLayout* Displays::PannableDesktop(int head) const {
    const std::optional<HeadLayout>& desktop = desktops_[head];
    if (!desktop || owners_[head] != head || desktop->split != DesktopSplit::None) return nullptr;
    return &*desktop;
}

void Displays::SetColors(int head, const VIDEO_CLUT& colors) {
    const auto widen = [&](ULONG level) { return WidenLevel(level, config_.dacBits); };
    for (int i = 0; i < colors.NumEntries; ++i) {
        const VIDEO_CLUTDATA& color = colors.LookupTable[i];
        // Packs the levels as 0xRRGGBB: 0x12, 0x34 and 0x56 on an 8-bit DAC give 0x123456. Entries
        // outside the given range keep their colours, and at() throws for an index beyond the
        // palette.
        colors_[head].palette.at(colors.FirstEntry + i) =
            (widen(color.Red) << kLevelBits | widen(color.Green)) << kLevelBits | widen(color.Blue);
    }
    LoadColors(head);
}

void Displays::SetGamma(int head, const VIDEO_LUT_RGB256WORDS& ramp) {
    auto& [red, green, blue] = colors_[head].gamma.emplace();
    for (ULONG level = 0; level < kClutEntries; ++level) {
        // Only the high byte of each word counts: 0xABCD becomes 0xAB.
        red[level] = ramp.Red[level] >> kLevelBits;
        green[level] = ramp.Green[level] >> kLevelBits;
        blue[level] = ramp.Blue[level] >> kLevelBits;
    }
    LoadColors(head);
}

void Displays::Start(int crtc, int head, const HeadLayout& desktop, ULONG refresh) {
    // The second CRTC of a mirrored layout shows the ring buffers that the driver copies the desktop into.
    const HeadLayout layout =
        crtc == 1 && desktop.fl & layout::kMirrored ? MirrorViewLayout(desktop) : desktop;
    const SIZEL picture = PictureSize(layout);
    // A TV shows two fields woven, the even lines from the other field's start.
    const bool interlaced = crtc == 1 && config_.tvAttached;
    const ULONG pitch = PitchBytes(layout);
    const ULONG start = ScanStart(crtc, layout);
    Crtc& controller = chip_.Controller(crtc);
    controller.SetMode({.width = picture.cx,
                        .height = picture.cy,
                        .bitsPerPixel = static_cast<int>(layout.ulBitsPerPixel),
                        .pitchBytes = static_cast<int>(pitch),
                        .refreshHz = static_cast<int>(refresh),
                        .interlaced = interlaced},
                       interlaced ? start + pitch : start);
    // With a start of 0x10000 and a pitch of 4096, an interlaced picture gets 0x11000 above and
    // 0x10000 here. Otherwise both are the same.
    controller.SetOtherFieldStart(start);
    // This may take the CRTC from the other head, which from then on neither colours it nor turns
    // it off with TurnOffHead.
    owners_[crtc] = head;
    // A flip still waiting belongs to the former picture and must not replace the new start.
    flips_.Cancel(crtc);

    // Describes `layout`, so for the second CRTC of a mirrored desktop these are the view's values
    // and not the desktop's.
    CrtcInfo& info = info_.aCrtc[crtc];
    info.ulWidth = picture.cx;
    info.ulHeight = picture.cy;
    info.ulBitsPerPixel = layout.ulBitsPerPixel;
    info.flState = crtc == 1 && config_.tvAttached ? crtc_state::kFeedsTv : 0;
    info.timing = SignalTiming(layout, refresh);
    if (interlaced) info.timing.flScan |= scan::kInterlaced;
    info.ulPitch = layout.ulPitch;
}

void Displays::TurnOff(int crtc) {
    chip_.Controller(crtc).TurnOff();
    owners_[crtc].reset();
    flips_.Cancel(crtc);
    // Clears the whole entry first, so that no size or timing of the former mode remains beside
    // the off state.
    info_.aCrtc[crtc] = {};
    info_.aCrtc[crtc].flState = crtc_state::kOff;
}

void Displays::LoadColors(int head) {
    for (ULONG crtc = 0; crtc < kCrtcCount; ++crtc) {
        if (owners_[crtc] != head) continue;
        chip_.Controller(crtc).palette = colors_[head].palette;
        // Copied even when the head has no ramp, which removes one that a former owner left on the
        // CRTC.
        chip_.Controller(crtc).gamma = colors_[head].gamma;
    }
}

}  // namespace sim
