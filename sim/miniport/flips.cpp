#include "sim/miniport/flips.h"

#include <utility>

#include "sim/fault.h"

namespace sim {
namespace {

// In the order of the bits of a request's mask.
constexpr Reg kSecondStarts[kSecondStartRegisters] = {
    Reg::SecondStart,           Reg::SecondStartOtherField,
    Reg::SecondPlane2Start,     Reg::SecondPlane2OtherField,
    Reg::SecondPlane3Start,     Reg::SecondPlane3OtherField,
    Reg::SecondSubPictureStart, Reg::SecondSubPictureOtherField,
};

}  // namespace

void FlipService::Request(const FirstCrtcFlip& flip) {
    const ULONG start = flip.ulStart * crtc::kStartUnitBytes;
    const bool secondQueued = shared_.dwFlipPending2 & flip_pending::kQueued;
    if (flip.bImmediate) {
        Show(0, start);
        // With a later flip queued already, the second CRTC's address is that flip's.
        if (shared_.dwFlipPending2 & flip_pending::kImmediate && !secondQueued) {
            if (const auto second = TakeSecondUpdate()) Show(1, *second);
        }
        return ClearPending(1, flip_pending::kImmediate);
    }

    if (waiting_[0]) Fault("a flip is requested while the first CRTC still waits for another");
    waiting_[0] = Flip{start, shared_.dwFlipInterval1};
    if (!secondQueued) return;
    if (const auto second = TakeSecondUpdate()) waiting_[1] = Flip{*second, shared_.dwFlipInterval1, true};
}

void FlipService::Request(const SecondCrtcFlip& flip) {
    if (!flip.ppdev) Fault("a request for the second CRTC is no flip");
    if (waiting_[1]) Fault("a flip is requested while the second CRTC still waits for another");
    waiting_[1] = Flip{flip.cjStart, shared_.dwFlipInterval2};
}

// The model's second CRTC scans its first plane only; the other registers are written as words.
void FlipService::Request(const SecondCrtcRegisters& registers) {
    const FLONG named = registers.flRegisters & ~second_start::kRegisterSet & ~second_start::kAnyOneField;
    if (named >> kSecondStartRegisters || !(named & second_start::kOneField)) {
        Fault("a request names second CRTC registers %#x, without the start of the first plane",
              registers.flRegisters);
    }
    if (waiting_[1]) Fault("a start is requested while the second CRTC still waits for another");
    Flip flip{registers.aulValues[0], 1};
    ULONG given = 1;
    for (ULONG i = 1; i < kSecondStartRegisters; ++i) {
        if (named & 1u << i) flip.others.push_back({kSecondStarts[i], registers.aulValues[given++]});
    }
    waiting_[1] = flip;
}

// The set is loaded in the next vertical blank of the first CRTC, which the scaler takes it up in.
void FlipService::Request(const OverlayFlip& flip) {
    if (flip.iBuffer >= kOverlayBuffers) Fault("an overlay flip names set %u", flip.iBuffer);
    overlay_ = flip;
}

void FlipService::LoadOverlaySet() {
    const OverlayFlip flip = *std::exchange(overlay_, std::nullopt);
    for (ULONG plane = 0; plane < std::size(kOverlayPlanes); ++plane) {
        chip_.Poke(OverlayPlaneReg(kOverlayPlanes[plane], flip.iBuffer), flip.aulPlanes[plane]);
    }
    chip_.Poke(Reg::OverlayControl, flip.ulControl);
}

void FlipService::OnVerticalBlank(int crtc) {
    if (crtc == 0 && overlay_) LoadOverlaySet();
    ++blanksSinceFlip_[crtc];
    std::optional<Flip>& flip = waiting_[crtc];
    if (!flip) ServeUnqueuedFlip(crtc);
    if (!flip || blanksSinceFlip_[crtc] < flip->interval) return;
    Show(crtc, flip->start, flip->otherField, flip->others);
    Cancel(crtc);
}

void FlipService::Cancel(int crtc) {
    waiting_[crtc].reset();
    ClearPending(crtc, flip_pending::kAny);
}

// The model's second CRTC scans one plane of whole frames, so only the first of its registers counts.
std::optional<ULONG> FlipService::TakeSecondUpdate() {
    if (std::exchange(shared_.dwSecondUpdate, 0) & second_start::kOneField) return shared_.adwSecondStart[0];
    return {};
}

// Without bus mastering there are no requests, and the driver leaves its wishes in the shared block.
void FlipService::ServeUnqueuedFlip(int crtc) {
    if (crtc == 0 && shared_.dwFlipPending1 & flip_pending::kAtInterrupt) {
        waiting_[0] = Flip{shared_.dwPendingStart1 * crtc::kStartUnitBytes, shared_.dwFlipInterval1};
    }
    if (crtc == 1 && shared_.dwFlipPending2 & flip_pending::kAtInterrupt) {
        const ULONG other = shared_.adwSecondStart[1];
        const bool both = (shared_.dwSecondUpdate & second_start::kBothFields) == second_start::kBothFields;
        if (const auto start = TakeSecondUpdate())
            Show(1, *start, both ? std::optional{other} : std::nullopt);
        ClearPending(1, flip_pending::kAtInterrupt);
    }
}

void FlipService::Show(int crtc, ULONG start, std::optional<ULONG> otherField,
                       const std::vector<RegisterWrite>& others) {
    chip_.Controller(crtc).SetStart(start);
    if (otherField) chip_.Poke(Reg::SecondStartOtherField, *otherField);
    for (const auto& [reg, value] : others) chip_.Poke(reg, value);
    blanksSinceFlip_[crtc] = 0;
}

void FlipService::ClearPending(int crtc, ULONG bits) {
    volatile ULONG& pending = crtc == 0 ? shared_.dwFlipPending1 : shared_.dwFlipPending2;
    pending = pending & ~bits;
}

}  // namespace sim
