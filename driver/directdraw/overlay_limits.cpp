// How wide a source the overlay can take in the current mode, and how far it can shrink it: that depends on
// the memory bandwidth that the second CRTC leaves.
#include "core/pdev.h"
#include "directdraw/overlay.h"

namespace {

constexpr ULONG kFallbackMinStretch = 31;  // thousandths, when the record names none
constexpr ULONG kWidestBesideOverlay = 1280;

// The record's triples by what the second CRTC does, for a 16-bit and a 32-bit picture on it.
struct ByWidth {
    ULONG cWidthBelow;
    ULONG iB16, iA16;
    ULONG iB32, iA32;
};
constexpr ByWidth kPrescaledByWidth[] = {
    {641, 3, 2, 5, 4},      {801, 7, 6, 9, 8},      {1025, 11, 10, 13, 12},
    {1153, 15, 14, 17, 16}, {1281, 19, 18, 21, 20},
};
constexpr ULONG kSecondOffPair[] = {1, 0};  // B and A

// Without the prescaler the tightest of these holds.
constexpr ULONG kUnscaledWalk[] = {3, 7, 11, 15, 19, 5, 9, 13, 17, 21, 23, 25, 29, 33};

constexpr ULONG kTvTriples[kTvLimitTriples] = {5, 9, 13, 21, 23, 25, 26, 28, 30, 32};

constexpr ULONG kFirstCheckedTriple = 1;
constexpr ULONG kLastCheckedTriple = 33;

struct LimitPair {
    LimitTriple a, b;
};

bool IsSecondCrtcOff(const CrtcInfo& second) {
    return second.flState & crtc_state::kOff || second.ulWidth == 0;
}

LimitPair PrescaledLimits(const CrtcInfo& second, const ModeTimingRecord& timing) {
    const auto& t = timing.aLimits;
    if (IsSecondCrtcOff(second)) return {t[kSecondOffPair[1]], t[kSecondOffPair[0]]};
    for (const ByWidth& row : kPrescaledByWidth) {
        if (second.ulWidth >= row.cWidthBelow) continue;
        if (second.ulBitsPerPixel == 16) return {t[row.iA16], t[row.iB16]};
        if (second.ulBitsPerPixel == 32) return {t[row.iA32], t[row.iB32]};
        return {};
    }
    return {};
}

LimitPair UnscaledLimits(const CrtcInfo& second, const ModeTimingRecord& timing) {
    if (!IsSecondCrtcOff(second) && second.ulWidth > kWidestBesideOverlay) return {};
    LimitTriple b = timing.aLimits[1];
    for (const ULONG i : kUnscaledWalk) {
        if (b.cMaxWidth == 0) break;
        const LimitTriple& t = timing.aLimits[i];
        if (t.cMaxWidth < b.cMaxWidth || t.ulMinStretch > b.ulMinStretch) b = t;
    }
    return {b, b};
}

}  // namespace

void UpdateOverlayLimits(PDEV& pdev, const ModeTimingRecord& timing) {
    OverlayState& overlay = pdev.directDraw.overlay;
    const CrtcInfo& second = pdev.pInfo->aCrtc[1];
    const LimitPair limits = pdev.d3d.pBlock->options.bPrescaling ? PrescaledLimits(second, timing)
                                                                  : UnscaledLimits(second, timing);
    overlay.limitA = limits.a;
    overlay.limitB = limits.b;
    if (limits.b.cMaxWidth == 0) {
        overlay.bOverlayUsable = false;
        return;
    }
    overlay.dwMinStretch = limits.b.ulMinStretch ? limits.b.ulMinStretch : kFallbackMinStretch;
    for (ULONG i = 0; i < kTvLimitTriples; i++) overlay.aTvLimits[i] = timing.aLimits[kTvTriples[i]];
    overlay.bOverlayUsable = true;
}

// The second head's mode decides what bandwidth the first head's overlay has left.
void ResetOverlayLimits(PDEV& pdev) {
    constexpr LimitTriple kUnlimited{1024, 0, 0};
    OverlayState& overlay = pdev.directDraw.overlay;
    overlay.limitA = overlay.limitB = kUnlimited;
    overlay.aTvLimits.fill(kUnlimited);
    overlay.dwMinStretch = kFallbackMinStretch;
    overlay.bOverlayUsable = true;
}

void RequestOverlayLimitRefresh(PDEV& pdev) {
    AdapterShared& shared = *pdev.pAdapterShared;
    if (pdev.identity.ulHead == 0 || shared.bModeChanged) return;
    if (IsDemandingMode(pdev.pInfo->aCrtc[0])) {
        shared.bModeChanged = TRUE;
        return;
    }
    ModeTimingRecord timing;
    if (!FindModeTiming(pdev, timing)) return;
    bool bAllLimited = true;
    for (ULONG i = kFirstCheckedTriple; i <= kLastCheckedTriple; i++) {
        if (timing.aLimits[i].cMaxWidth == 0) bAllLimited = false;
    }
    if (bAllLimited) shared.bModeChanged = TRUE;
}
