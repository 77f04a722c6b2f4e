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

bool IsSecondCrtcOff(const CrtcInfo& second) {
    return second.flState & crtc_state::kOff || second.ulWidth == 0;
}

// Both stay zero where the second CRTC leaves no bandwidth.
// Takes the record's pair (B, A) at these places.
void CopyLimitPair(const PDEV& pdev, const ModeTimingRecord& timing, ULONG iB, ULONG iA, LimitTriple& a,
                   LimitTriple& b) {
    CopyLimitTriple(pdev, b, timing.aLimits[iB]);
    CopyLimitTriple(pdev, a, timing.aLimits[iA]);
}

void PrescaledLimits(const PDEV& pdev, const ModeTimingRecord& timing, LimitTriple& a, LimitTriple& b) {
    const CrtcInfo& second = pdev.pInfo->aCrtc[1];
    if (IsSecondCrtcOff(second))
        return CopyLimitPair(pdev, timing, kSecondOffPair[0], kSecondOffPair[1], a, b);
    for (const ByWidth& row : kPrescaledByWidth) {
        if (second.ulWidth >= row.cWidthBelow) continue;
        if (second.ulBitsPerPixel == 16) {
            CopyLimitPair(pdev, timing, row.iB16, row.iA16, a, b);
        } else if (second.ulBitsPerPixel == 32) {
            CopyLimitPair(pdev, timing, row.iB32, row.iA32, a, b);
        }
        return;
    }
}

void UnscaledLimits(const PDEV& pdev, const ModeTimingRecord& timing, LimitTriple& a, LimitTriple& b) {
    const CrtcInfo& second = pdev.pInfo->aCrtc[1];
    if (!IsSecondCrtcOff(second) && second.ulWidth > kWidestBesideOverlay) return;
    CopyLimitTriple(pdev, b, timing.aLimits[1]);
    for (const ULONG i : kUnscaledWalk) {
        if (b.cMaxWidth == 0) break;
        const TimingLimit& t = timing.aLimits[i];
        if (t.cMaxWidth < b.cMaxWidth || t.usMinStretch > b.ulMinStretch) CopyLimitTriple(pdev, b, t);
    }
    a = b;
}

// For a mode that the tables do not reach: the overlay is usable, as wide as the widest source.
bool ResetOverlayLimits(OverlayState& overlay) {
    constexpr LimitTriple kUnlimited{1024, 0, 0};
    overlay.limitA = overlay.limitB = kUnlimited;
    overlay.aTvLimits.fill(kUnlimited);
    overlay.dwMinStretch = kFallbackMinStretch;
    overlay.bOverlayUsable = true;
    return true;
}

}  // namespace

// The second head's mode decides what bandwidth the first head's overlay has left.
void ComputeOverlayLimits(const PDEV& pdev, const ModeTimingRecord& timing, LimitTriple& a, LimitTriple& b) {
    a = b = {};
    if (pdev.d3d.pBlock->options.bPrescaling) {
        PrescaledLimits(pdev, timing, a, b);
    } else {
        UnscaledLimits(pdev, timing, a, b);
    }
}

bool CopyLimitTriple(const PDEV&, LimitTriple& out, const TimingLimit& triple) {
    out = {triple.cMaxWidth, triple.usMinStretch, triple.usMinPrescaled};
    return true;
}

bool UpdateOverlayLimits(PDEV& pdev, const ModeTimingRecord& timing, bool bReset) {
    OverlayState& overlay = pdev.directDraw.overlay;
    if (bReset) return ResetOverlayLimits(overlay);

    ComputeOverlayLimits(pdev, timing, overlay.limitA, overlay.limitB);
    if (overlay.limitB.cMaxWidth == 0) {
        overlay.bOverlayUsable = false;
        return false;
    }
    overlay.dwMinStretch = overlay.limitB.ulMinStretch ? overlay.limitB.ulMinStretch : kFallbackMinStretch;
    for (ULONG i = 0; i < kTvLimitTriples; i++)
        CopyLimitTriple(pdev, overlay.aTvLimits[i], timing.aLimits[kTvTriples[i]]);
    overlay.bOverlayUsable = true;
    return true;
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
